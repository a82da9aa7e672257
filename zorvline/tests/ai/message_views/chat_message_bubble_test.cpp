// The bubble's text content (what shows, truncation, fitted width, placeholders, the
// read-all dialog) and the bubble itself in both styles with its context menu over a
// real clipboard.
#include "../../desktop_kit/kit_test_window.h"
#include "message_views_fixture.h"
#include "kit/theme/argb_color.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_message_bubble/chat_message_cards.h"
#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "features/ai/ui/shared/chat_markdown_view.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QFontMetrics>
#include <QTextLayout>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace zorv;
using zorv::test::mvText;

namespace {

ChatMessage bubbleMessage(ChatMessageRole role, ChatMessageType type, const QString &content) {
    static int counter = 0;
    ChatMessage m;
    m.id = QStringLiteral("b%1").arg(++counter);
    m.role = role;
    m.type = type;
    m.content = content;
    return m;
}

ToolCallEntry bubbleCall(const char *function, bool done) {
    ChatMessage call = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::functionCall, QString());
    call.functionName = mvText(function);
    if (!done)
        return ToolCallEntry(call);
    return ToolCallEntry(call, ChatMessage::functionResultMessage(mvText(function), QStringLiteral("{}"), std::nullopt,
                                                                  call.id + u'r', false));
}

// A conversation controller that keeps viewers and records what is sent.
class BubbleTestController : public ChatBubbleController {
public:
    QStringList sent;
    std::map<QString, std::shared_ptr<MarkdownViewerController>> cache;
    QCoro::Task<> sendMessage(QString text) override {
        sent.append(text);
        co_return;
    }
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, create()).first;
        return it->second;
    }
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override {
        auto it = cache.find(key);
        return it == cache.end() ? nullptr : it->second;
    }
    ChatDecisionController *decisions() override { return nullptr; }
};

struct BubbleToasts {
    QStringList toasts;
    std::function<void(QWidget *, const QString &)> previous = BubbleActionButtons::toast();
    BubbleToasts() {
        BubbleActionButtons::toast() = [this](QWidget *, const QString &t) { toasts.append(t); };
    }
    ~BubbleToasts() { BubbleActionButtons::toast() = previous; }
};

QString repeatTo(const QString &piece, int length) {
    QString out;
    while (out.size() < length)
        out += piece;
    return out.left(length);
}

} // namespace

TEST(BubbleTextContent, TruncationRules) {
    const QString a300 = repeatTo(QStringLiteral("字"), 300);
    struct Case {
        QString text;
        int cutLength;
        const char *name;
    };
    // A 400-character text whose last "\n\n" starts at 200: cut after it at 202.
    QString blank = repeatTo(QStringLiteral("甲"), 200) + QStringLiteral("\n\n") + repeatTo(QStringLiteral("乙"), 198);
    // Its only break at 120 does not qualify; nothing after 150 either: 300.
    QString early = repeatTo(QStringLiteral("甲"), 120) + QStringLiteral("\n\n") + repeatTo(QStringLiteral("乙"), 278);
    // "。" nearer to 300 than a newline after 150: the newline wins.
    QString newlineFirst = repeatTo(QStringLiteral("甲"), 180) + u'\n' + repeatTo(QStringLiteral("乙"), 99) +
                           QStringLiteral("。") + repeatTo(QStringLiteral("丙"), 100);
    // No newline after 150: the "。" at 280 cuts at 281.
    QString stop = repeatTo(QStringLiteral("甲"), 100) + u'\n' + repeatTo(QStringLiteral("乙"), 179) + QStringLiteral("。") +
                   repeatTo(QStringLiteral("丙"), 100);
    // A separator that starts exactly at 300 still counts; one at 301 does not.
    QString at300 = repeatTo(QStringLiteral("甲"), 300) + QStringLiteral("。") + repeatTo(QStringLiteral("乙"), 50);
    QString semicolon = repeatTo(QStringLiteral("甲"), 200) + QStringLiteral("；") + repeatTo(QStringLiteral("乙"), 200);
    QString exactly150 = repeatTo(QStringLiteral("甲"), 150) + QStringLiteral("。") + repeatTo(QStringLiteral("乙"), 200);
    const std::vector<Case> cases = {
        {a300, 300, "300 stays whole"},
        {a300 + u'x', 300, "301 is cut"},
        {blank, 202, "blank line at 200"},
        {early, 300, "break at 120"},
        {newlineFirst, 181, "newline before the full stop"},
        {stop, 281, "full stop without a newline"},
        {at300, 301, "a full stop at 300"},
        {semicolon, 201, "semicolon"},
        {exactly150, 300, "a separator at 150 does not qualify"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BubbleTextContent::_truncateText(c.text), c.text.left(c.cutLength)) << c.name;
}

TEST(BubbleTextContent, BlockMarkdownPlainTextAndFittedWidth) {
    struct BlockCase {
        const char *text;
        bool block;
    } blocks[] = {{"简短的回复", false},        {"第一段\n\n第二段", true}, {"```\ncode\n```", true},
                  {"# 标题", true},             {"  - 列表项", true},      {"* 项目", true},
                  {"> 引用", true},             {"1. 第一", true},         {"12.\t第十二", true},
                  {"a | b", true},              {"1.5 倍", false},        {"-不是列表", false},
                  {"第一行\n第二行", false},    {"#话题", true}};
    for (const BlockCase &c : blocks)
        EXPECT_EQ(BubbleTextContent::_hasBlockMarkdown(mvText(c.text)), c.block) << c.text;
    EXPECT_EQ(BubbleTextContent::_plainTextForWidth(mvText("**粗** _斜_ `码` ~删~ [链接](x)  \n 末尾 > 引用 #")),
              mvText("粗 斜 码 删 链接x 末尾 引用"));

    QFont font = QApplication::font();
    font.setPixelSize(16);
    const double ok = QFontMetricsF(font).horizontalAdvance(QStringLiteral("好的"));
    EXPECT_DOUBLE_EQ(*BubbleTextContent::_preferredMobileTextWidth(QStringLiteral("好的"), 400, true, false),
                     std::max(18.0, ok + 12));
    const QString medium = QStringLiteral("这是一个稍微长一点的回复内容");
    const double mediumWidth = QFontMetricsF(font).horizontalAdvance(medium);
    ASSERT_GE(mediumWidth, 90);
    EXPECT_DOUBLE_EQ(*BubbleTextContent::_preferredMobileTextWidth(medium, 600, true, false), mediumWidth + 18);
    // Reaching 0.94 of the maximum takes the maximum.
    EXPECT_DOUBLE_EQ(*BubbleTextContent::_preferredMobileTextWidth(medium, (mediumWidth + 18) / 0.95, true, false),
                     (mediumWidth + 18) / 0.95);
    EXPECT_DOUBLE_EQ(*BubbleTextContent::_preferredMobileTextWidth(medium, (mediumWidth + 18) / 0.93, true, false),
                     mediumWidth + 18);
    EXPECT_DOUBLE_EQ(*BubbleTextContent::_preferredMobileTextWidth(QStringLiteral("."), 400, true, false), 18);
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto &[text, max, employee, tools] :
         std::vector<std::tuple<QString, double, bool, bool>>{{QStringLiteral("好的"), 400, false, false},
                                                              {QStringLiteral("好的"), inf, true, false},
                                                              {QStringLiteral("好的"), 0, true, false},
                                                              {QStringLiteral("好的"), std::nan(""), true, false},
                                                              {QStringLiteral("好的"), 400, true, true},
                                                              {QStringLiteral("- 列表"), 400, true, false},
                                                              {QStringLiteral("** __ ``"), 400, true, false}})
        EXPECT_FALSE(BubbleTextContent::_preferredMobileTextWidth(text, max, employee, tools).has_value())
            << text.toStdString();
}

TEST(BubbleTextContent, WhatShowsForTextsPlaceholdersAndToolCalls) {
    BubbleTestController controller;
    struct Case {
        QString content;
        QString streamingContent;
        bool isStreaming;
        bool streamingMessage;
        QList<ToolCallEntry> calls;
        QList<ChatMessage> errors;
        bool employee;
        const char *shown;       // the Markdown text, or empty
        const char *placeholder; // or empty
        bool panel;
        bool cut;
    };
    const QList<ToolCallEntry> two = {bubbleCall("mcp__zorvline__create_note", true), bubbleCall("mcp__zorvline__search_notes", true)};
    const QString long400 = repeatTo(QStringLiteral("长文本。"), 400);
    ChatMessage errorMessage = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::error, QStringLiteral("出错"));
    const std::vector<Case> cases = {
        {QStringLiteral("处理中..."), {}, false, false, two, {}, true, "已完成 创建笔记和搜索笔记", "", true, false},
        {QStringLiteral("处理中..."), {}, false, false, {}, {}, true, "", "暂无内容", false, false},
        {QString(), {}, true, false, {}, {}, true, "", "生成中...", false, false},
        {QString(), {}, false, false, two, {}, false, "已完成 创建笔记和搜索笔记", "", true, false},
        {QString(), {}, false, false, {}, {errorMessage}, true, "", "", true, false},
        {QStringLiteral("旧"), QStringLiteral("流式"), true, false, {}, {}, true, "流式", "", false, false},
        {QString(), QStringLiteral("只有流式"), false, false, {}, {}, true, "只有流式", "", false, false},
        {long400, {}, false, false, {}, {}, true, "", "", false, true},
        {long400, long400, true, false, {}, {}, true, "", "", false, false},
        {QString(), long400, false, true, {}, {}, true, "", "", false, false},
        {long400, {}, false, true, {}, {}, true, "", "生成中...", false, false}, // streamed text still empty
    };
    for (const Case &c : cases) {
        ChatMessage m = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, c.content);
        m.streamingContent = c.streamingContent;
        m.isStreaming = c.isStreaming;
        BubbleTextContent content({m, &controller, c.streamingMessage, c.calls, c.errors, c.employee, false}, 500);
        const std::string name = (c.content.left(10) + u'/' + c.streamingContent.left(10)).toStdString();
        if (*c.shown) {
            EXPECT_EQ(content.shownText(), mvText(c.shown)) << name;
        }
        EXPECT_EQ(content.placeholderText(), mvText(c.placeholder)) << name << " streaming " << c.isStreaming;
        EXPECT_EQ(content.toolCallsPanel() != nullptr, c.panel) << name;
        EXPECT_EQ(content.readAllStrip() != nullptr, c.cut) << name;
        if (c.cut) {
            EXPECT_EQ(content.shownText(), BubbleTextContent::_truncateText(long400)) << name;
        }
    }
    // The plain style renders through the cached viewer under the message id ("_truncated" when cut).
    ChatMessage plain = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("**好**"));
    BubbleTextContent whole({plain, &controller, false, {}, {}, false, false}, 500);
    ASSERT_NE(whole.viewerView(), nullptr);
    EXPECT_EQ(whole.markdownView(), nullptr);
    EXPECT_EQ(controller.getMarkdownController(plain.id).get(), whole.viewerView()->viewerController());
    ChatMessage longPlain = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, long400);
    BubbleTextContent cut({longPlain, &controller, false, {}, {}, false, false}, 500);
    EXPECT_NE(controller.getMarkdownController(longPlain.id + QStringLiteral("_truncated")), nullptr);
    EXPECT_EQ(controller.getMarkdownController(longPlain.id), nullptr);
    // The employee style makes no viewer controller.
    ChatMessage employee = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("好"));
    BubbleTextContent view({employee, &controller, false, {}, {}, true, false}, 500);
    EXPECT_NE(view.markdownView(), nullptr);
    EXPECT_EQ(controller.getMarkdownController(employee.id), nullptr);
    // Busy: the text sweeps.
    BubbleTextContent busy({employee, &controller, false, {}, {}, true, true}, 500);
    EXPECT_NE(busy.findChild<AnimatedSweepMask *>(), nullptr);
}

TEST(BubbleTextContent, AShortEmployeeReplyIsJustWideEnoughAndBlocksTakeTheWidth) {
    BubbleTestController controller;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    ChatMessage shortReply = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("好的"));
    ChatMessage list = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("- 一\n- 二"));
    auto *a = new BubbleTextContent({shortReply, &controller, false, {}, {}, true, false}, 400);
    auto *b = new BubbleTextContent({list, &controller, false, {}, {}, true, false}, 400);
    column->addWidget(a);
    column->addWidget(b);
    window.resize(420, 300);
    window.show();
    QFont font = QApplication::font();
    font.setPixelSize(16);
    const int expected = int(std::ceil(std::max(18.0, QFontMetricsF(font).horizontalAdvance(QStringLiteral("好的")) + 12)));
    EXPECT_EQ(a->markdownView()->width(), expected);
    EXPECT_EQ(a->markdownView()->maximumWidth(), expected);
    EXPECT_EQ(b->markdownView()->maximumWidth(), 400); // no fitted width: up to the available width
    EXPECT_EQ(b->markdownView()->minimumWidth(), 0);
}

TEST(BubbleTextContent, ReadAllOpensTheWholeMessageInADialog) {
    BubbleTestController controller;
    BubbleToasts toasts;
    kit_test::KitWindow w(QSize(900, 700));
    QWidget &window = w.window;
    auto *column = new QVBoxLayout(&window);
    const QString text = repeatTo(QStringLiteral("很长的消息内容。"), 500);
    for (ChatMessageRole role : {ChatMessageRole::user, ChatMessageRole::assistant}) {
        ChatMessage m = bubbleMessage(role, ChatMessageType::text, text);
        auto *content = new BubbleTextContent({m, &controller, false, {}, {}, true, false}, 500);
        column->addWidget(content);
        w.settle();
        ASSERT_NE(content->readAllStrip(), nullptr);
        EXPECT_EQ(content->readAllStrip()->findChild<QLabel *>(QStringLiteral("readAllText"))->text(), mvText("阅读全文"));
        w.click(content->readAllStrip());
        QWidget *dialog = nullptr;
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            dialog = window.findChild<QWidget *>(QStringLiteral("fullContentDialog"));
            return dialog && dialog->isVisible();
        }));
        const bool user = role == ChatMessageRole::user;
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("fullContentTitle"))->text(),
                  user ? mvText("我的消息") : mvText("AI 回复"));
        EXPECT_EQ(dialog->findChild<LucideIcon *>(QStringLiteral("fullContentIcon"))->name(),
                  user ? QStringLiteral("user") : QStringLiteral("bot"));
        EXPECT_LE(dialog->width(), int(900 * 0.85));
        EXPECT_LE(dialog->height(), int(700 * 0.85));
        auto *view = dialog->findChild<FullContentDialogView *>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->controller()->content(), text);
        // The text reads on the dialog's own background (a user bubble's white does not).
        ASSERT_TRUE(view->controller()->textColor());
        const double ink = color_math::relativeLuminance(ArgbColor::fromQColor(*view->controller()->textColor()));
        const double paper = color_math::relativeLuminance(
            ArgbColor::fromQColor(DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme())));
        EXPECT_GE((std::max(ink, paper) + 0.05) / (std::min(ink, paper) + 0.05), 4.5) << view->controller()->textColor()->name().toStdString();
        QWidget *copy = dialog->findChild<QWidget *>(QStringLiteral("fullContentCopy"));
        EXPECT_EQ(copy->toolTip(), mvText("复制"));
        w.click(copy);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return QApplication::clipboard()->text() == text; }));
        EXPECT_EQ(toasts.toasts.back(), mvText("已复制到剪贴板"));
        EXPECT_TRUE(dialog->isVisible());
        QWidget *close = dialog->findChild<QWidget *>(QStringLiteral("fullContentClose"));
        EXPECT_EQ(close->toolTip(), mvText("关闭"));
        w.click(close);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !kit_test::shownInPopups<FullContentDialogView>(window); }));
        delete content;
    }
}

TEST(ChatMessageBubble, ContextMenuEntriesPerMessage) {
    struct Case {
        ChatMessageRole role;
        ChatMessageType type;
        const char *content;
        QStringList labels;
    };
    const std::vector<Case> cases = {
        {ChatMessageRole::user, ChatMessageType::text, "你好", {mvText("复制"), mvText("重新发送")}},
        {ChatMessageRole::assistant, ChatMessageType::text, "好", {mvText("复制"), mvText("存到笔记")}},
        {ChatMessageRole::assistant, ChatMessageType::error, "错", {mvText("复制"), mvText("存到笔记")}},
        {ChatMessageRole::assistant, ChatMessageType::confirmRequest, "确认?", {mvText("复制"), mvText("存到笔记")}},
        {ChatMessageRole::assistant, ChatMessageType::functionCall, "call", {}},
        {ChatMessageRole::user, ChatMessageType::functionResult, "Function result: x", {}},
        {ChatMessageRole::assistant, ChatMessageType::permissionRequest, "perm", {}},
        {ChatMessageRole::assistant, ChatMessageType::text, "  \n ", {}},
    };
    for (const Case &c : cases) {
        ChatMessageBubbleInputs in;
        in.message = bubbleMessage(c.role, c.type, mvText(c.content));
        ChatMessageBubble bubble(in);
        QStringList labels;
        for (MessageContextAction a : bubble._contextMenuActions())
            labels.append(ChatMessageBubble::actionLabel(a));
        EXPECT_EQ(labels, c.labels) << c.content;
        EXPECT_EQ(bubble.isPressable(), !c.labels.isEmpty()) << c.content;
    }
    // A white-space message with a long-press handler still takes presses.
    ChatMessageBubbleInputs in;
    in.message = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("  "));
    in.onLongPress = [] {};
    EXPECT_TRUE(ChatMessageBubble(in).isPressable());
    EXPECT_EQ(ChatMessageBubble::actionIcon(MessageContextAction::resend), QStringLiteral("refresh-cw"));
    EXPECT_EQ(ChatMessageBubble::actionIcon(MessageContextAction::saveToNote), QStringLiteral("file-plus"));
}

TEST(ChatMessageBubble, ARightClickCopiesTheStreamedTextAndResendSends) {
    BubbleTestController controller;
    BubbleToasts toasts;
    kit_test::KitWindow w(QSize(700, 500));
    auto *column = new QVBoxLayout(&w.window);
    ChatMessage streaming = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("旧的内容"));
    streaming.isStreaming = true;
    streaming.streamingContent = QStringLiteral("正在生成的 **内容**");
    ChatMessageBubbleInputs in;
    in.message = streaming;
    in.controller = &controller;
    in.employeeStyle = true;
    auto *bubble = new ChatMessageBubble(in);
    ChatMessageBubbleInputs userIn;
    userIn.message = bubbleMessage(ChatMessageRole::user, ChatMessageType::text, QStringLiteral("再说一遍 "));
    userIn.controller = &controller;
    auto *user = new ChatMessageBubble(userIn);
    column->addWidget(bubble);
    column->addWidget(user);
    column->addStretch();
    w.settle();

    const auto openMenu = [&](ChatMessageBubble *b) -> DesktopPopupMenuCard * {
        const QPoint at = w.centreOf(b->card());
        w.moveTo(at);
        QTest::mousePress(w.handle(), Qt::RightButton, {}, at);
        QTest::mouseRelease(w.handle(), Qt::RightButton, {}, at);
        DesktopPopupMenuCard *menu = nullptr;
        EXPECT_TRUE(zorv::test::waitUntil([&] { return (menu = kit_test::shownInPopups<DesktopPopupMenuCard>(w.window)) != nullptr; }));
        return menu;
    };
    const auto pick = [&](ChatMessageBubble *b, const QString &label) {
        DesktopPopupMenuCard *menu = openMenu(b);
        ASSERT_NE(menu, nullptr);
        const QList<DesktopPopupMenuEntry> entries = menu->entries();
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.label == label; });
        ASSERT_NE(it, entries.end());
        w.click(menu->rows().at(int(it - entries.begin())));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !kit_test::shownInPopups<DesktopPopupMenuCard>(w.window); }));
        w.settle();
    };
    QApplication::clipboard()->setText(QStringLiteral("before"));
    pick(bubble, mvText("复制"));
    ASSERT_TRUE(zorv::test::waitUntil([] { return QApplication::clipboard()->text() != QStringLiteral("before"); }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("正在生成的 **内容**"));
    EXPECT_EQ(toasts.toasts, QStringList{mvText("已复制到剪贴板")});
    pick(user, mvText("重新发送"));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !controller.sent.isEmpty(); }));
    EXPECT_EQ(controller.sent, QStringList{QStringLiteral("再说一遍 ")});

    // The entries of an assistant message; dismissing the menu does nothing.
    DesktopPopupMenuCard *menu = openMenu(bubble);
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (const DesktopPopupMenuEntry &e : menu->entries())
        labels.append(e.icon + u' ' + e.label);
    EXPECT_EQ(labels, (QStringList{mvText("copy 复制"), mvText("file-plus 存到笔记")}));
    EXPECT_GE(menu->width(), 150);
    QTest::keyClick(w.handle(), Qt::Key_Escape);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !kit_test::shownInPopups<DesktopPopupMenuCard>(w.window); }));
    w.settle();
    EXPECT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(controller.sent.size(), 1);
}

TEST(ChatMessageBubble, BothStylesDecorationFooterAndCardsByType) {
    BubbleTestController controller;
    QWidget host;
    const ColorScheme s = schemeOf(&host);
    const ChatMessage user = bubbleMessage(ChatMessageRole::user, ChatMessageType::text, QStringLiteral("你好"));
    const ChatMessage reply = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("好"));
    const BubbleDecoration employeeUser = ChatMessageBubble::decorationOf(user, true, &host);
    EXPECT_FALSE(employeeUser.border);
    EXPECT_FALSE(employeeUser.fill);
    ASSERT_TRUE(employeeUser.gradient);
    EXPECT_EQ(employeeUser.gradient->second, ChatMessageBubble::userAccent(true, &host));
    EXPECT_EQ(std::vector<double>({employeeUser.topLeft, employeeUser.topRight, employeeUser.bottomLeft, employeeUser.bottomRight}),
              std::vector<double>({20, 4, 20, 20}));
    const BubbleDecoration employeeReply = ChatMessageBubble::decorationOf(reply, true, &host);
    EXPECT_EQ(employeeReply.border, BubbleStyles::getBorderColor(reply, true, &host));
    EXPECT_EQ(std::vector<double>({employeeReply.topLeft, employeeReply.topRight}), std::vector<double>({4, 20}));
    for (const ChatMessage &m : {user, reply}) {
        const BubbleDecoration plain = ChatMessageBubble::decorationOf(m, false, &host);
        EXPECT_TRUE(plain.border);
        EXPECT_FALSE(plain.gradient);
        EXPECT_FALSE(plain.shadow);
        EXPECT_EQ(std::vector<double>({plain.topLeft, plain.topRight, plain.bottomLeft, plain.bottomRight}),
                  std::vector<double>({8, 8, 8, 8}));
    }
    // Light theme accent: primary blended towards tertiary by 0.42.
    const QColor p = schemeColor(s.primary), t = schemeColor(s.tertiary), accent = ChatMessageBubble::userAccent(false, &host);
    if (s.brightness == Brightness::light) {
        EXPECT_NEAR(accent.redF(), p.redF() + (t.redF() - p.redF()) * 0.42, 0.01);
    }

    // Action buttons only in the plain style; the time in both.
    for (bool employee : {true, false}) {
        ChatMessageBubbleInputs in;
        in.message = reply;
        in.controller = &controller;
        in.employeeStyle = employee;
        ChatMessageBubble bubble(in);
        EXPECT_EQ(bubble.footer()->findChild<BubbleActionButtons *>() != nullptr, !employee);
        EXPECT_EQ(bubble.footer()->findChild<QLabel *>(QStringLiteral("bubbleTime"))->text(), mvText("刚刚"));
    }
    // Cards by message type.
    struct TypeCase {
        ChatMessageType type;
        const char *contentClass;
    } types[] = {{ChatMessageType::text, "zorv::BubbleTextContent"},
                 {ChatMessageType::error, "zorv::ErrorContentCard"},
                 {ChatMessageType::functionCall, "zorv::FunctionCallCard"},
                 {ChatMessageType::functionResult, "zorv::FunctionResultCard"},
                 {ChatMessageType::specSummary, "QWidget"},
                 {ChatMessageType::todoSummary, "QWidget"},
                 {ChatMessageType::groupCreated, "QWidget"}};
    for (const TypeCase &c : types) {
        ChatMessageBubbleInputs in;
        in.message = bubbleMessage(ChatMessageRole::assistant, c.type, QStringLiteral("x"));
        in.message.functionName = QStringLiteral("read_file");
        in.controller = &controller;
        ChatMessageBubble bubble(in);
        EXPECT_STREQ(bubble.cardContent()->metaObject()->className(), c.contentClass) << int(c.type);
    }
    // A file message goes to the file cards' slot; an empty slot shows its name.
    ChatMessageBubbleInputs file;
    file.message = bubbleMessage(ChatMessageRole::user, ChatMessageType::file, QStringLiteral("报告.pdf"));
    {
        ChatMessageBubble bubble(file);
        auto *line = bubble.cardContent()->findChild<QLabel *>(QStringLiteral("fileMessageLine"));
        if (!line)
            line = qobject_cast<QLabel *>(bubble.cardContent());
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->text().contains(mvText("报告.pdf")));
    }
    const auto previous = ChatMessageCardSlots::fileCard;
    ChatMessageCardSlots::fileCard = [](const ChatMessage &m, ChatBubbleController *, QWidget *parent) -> QWidget * {
        auto *card = new QLabel(QStringLiteral("card:") + m.content, parent);
        card->setObjectName(QStringLiteral("registeredFileCard"));
        return card;
    };
    {
        ChatMessageBubble bubble(file);
        EXPECT_EQ(bubble.cardContent()->objectName(), QStringLiteral("registeredFileCard"));
    }
    ChatMessageCardSlots::fileCard = previous;

    // User messages stand at the end of the row, others at the start.
    QWidget window;
    window.resize(600, 400);
    auto *column = new QVBoxLayout(&window);
    ChatMessageBubbleInputs left, right;
    left.message = reply;
    left.employeeStyle = true;
    right.message = user;
    right.employeeStyle = true;
    auto *a = new ChatMessageBubble(left);
    auto *b = new ChatMessageBubble(right);
    column->addWidget(a);
    column->addWidget(b);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LT(a->card()->mapTo(a, QPoint()).x(), 20);
    EXPECT_GT(b->card()->mapTo(b, QPoint(b->card()->width(), 0)).x(), b->width() - 20);
    EXPECT_LE(a->card()->width(), int(a->width() * 0.78) + 1);
}

TEST(ChatMessageBubble, AHeldPressRunsTheLongPressAndAShortOrMovedPressDoesNot) {
    kit_test::KitWindow w(QSize(700, 600));
    auto *column = new QVBoxLayout(&w.window);
    QStringList pressed;
    const auto bubbleFor = [&](const QString &name, ChatMessageType type) {
        ChatMessageBubbleInputs in;
        in.message = bubbleMessage(ChatMessageRole::assistant, type, name);
        in.employeeStyle = true;
        in.maxWidthFactor = 0.94;
        in.onLongPress = [&pressed, name] { pressed.append(name); };
        auto *b = new ChatMessageBubble(in);
        column->addWidget(b);
        return b;
    };
    ChatMessageBubble *shortPress = bubbleFor(QStringLiteral("短按"), ChatMessageType::text);
    ChatMessageBubble *moved = bubbleFor(QStringLiteral("拖动"), ChatMessageType::text);
    // A function result offers no menu, yet a host's long press still reaches it.
    ChatMessageBubble *held = bubbleFor(QStringLiteral("长按"), ChatMessageType::functionResult);
    column->addStretch();
    w.settle();
    ASSERT_TRUE(held->isPressable());

    const QPoint a = w.centreOf(shortPress->card());
    w.moveTo(a);
    w.pressAt(a);
    w.releaseAt(a);
    const QPoint b = w.centreOf(moved->card());
    w.moveTo(b);
    w.pressAt(b);
    QTest::mouseMove(w.handle(), b + QPoint(20, 0));
    // The held press comes last: when it has fired, the others would have fired before it.
    const QPoint c = w.centreOf(held->card());
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, b + QPoint(20, 0));
    w.moveTo(c);
    w.pressAt(c);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !pressed.isEmpty(); }));
    w.releaseAt(c);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("长按")});
}

// The card is copied from a kept picture of its outline: at every height it looks as the
// outline drawn whole, and a card that grows (a streamed reply) paints no new picture.
TEST(ChatMessageBubble, ACardOfAnyHeightLooksAsItsWholeOutlineAndGrowsWithoutRepaintingIt) {
    for (const bool employee : {false, true}) {
        const ChatMessage reply = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("好"));
        ChatMessageBubbleInputs in;
        in.message = reply;
        in.employeeStyle = employee;
        ChatMessageBubble bubble(in);
        bubble.resize(600, 200);
        QWidget *card = bubble.card();
        ASSERT_TRUE(card);
        // The card alone, out of the bubble's layout and free of its content's size limits.
        card->removeEventFilter(&bubble);
        card->setParent(nullptr);
        const std::unique_ptr<QWidget> owned(card);
        card->layout()->setSizeConstraint(QLayout::SetNoConstraint);
        card->setMinimumSize(0, 0);
        card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const BubbleDecoration d = ChatMessageBubble::decorationOf(reply, employee, card);
        const auto faceAt = [&](int h) {
            card->resize(300, h);
            EXPECT_EQ(card->size(), QSize(300, h));
            QImage shown(300, h, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            card->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
            return shown;
        };
        int facesAtTall = -1;
        for (const int h : {18, 60, 95, 96, 131, 400, 401, 1337, 2600}) {
            const QImage shown = faceAt(h);
            QImage whole(300, h, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            {
                QPainter p(&whole);
                ChatMessageBubble::paintCardFace(p, QRectF(0, 0, 300, h), d);
            }
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 300; ++x) {
                    const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            EXPECT_LE(worst, 1) << "employee " << employee << " height " << h;
            if (h == 400)
                facesAtTall = card->property("facesPainted").toInt();
        }
        // 400 to 2,600 high: the picture of 400 serves them all.
        EXPECT_EQ(card->property("facesPainted").toInt(), facesAtTall) << "employee " << employee;
    }
}

// The employee view keeps its measurements for the text it holds: a new text, a new width
// or a picture that arrives measures again, and the answers are those of a fresh view.
TEST(ChatMarkdownView, KeptMeasurementsFollowTheText) {
    ChatMarkdownStyle style;
    style.text = Qt::black;
    const QString texts[] = {QStringLiteral("短"), repeatTo(QStringLiteral("一段很长的中文回复，"), 400),
                             mvText("## 标题\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n\n```\ncode\n```"),
                             QStringLiteral("短")};
    ChatMarkdownView kept;
    for (const QString &text : texts) {
        kept.setMarkdownText(text, style);
        ChatMarkdownView fresh;
        fresh.setMarkdownText(text, style);
        for (const int width : {120, 320, 120})
            EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width)) << text.left(20).toStdString() << " " << width;
        EXPECT_EQ(kept.idealTextWidth(), fresh.idealTextWidth());
        EXPECT_EQ(kept.sizeHint(), fresh.sizeHint());
    }
    // A change made to the document directly measures again too.
    const int before = kept.heightForWidth(120);
    QTextCursor(kept.document()).insertText(repeatTo(QStringLiteral("字"), 200));
    EXPECT_GT(kept.heightForWidth(120), before);
}

// A shown view whose text has room at its width takes the text's natural width from the
// layout it has (laying the whole text out twice more at every reading cost the most); it is
// the width of the text laid out without a limit.
TEST(ChatMarkdownView, TheNaturalWidthOfATextWithRoomIsThatOfTheTextWithoutALimit) {
    ChatMarkdownStyle style;
    style.text = Qt::black;
    const QString texts[] = {QStringLiteral("短"), mvText("第一行\n\n第二行要长一些，长到这里"),
                             mvText("## 标题\n\n| 项目 | 负责人 | 截止 |\n|---|---|---|\n| 接口联调 | 王芳 | 周五 |\n\n```cpp\nint main() { return 0; }\n```"),
                             mvText("- 一\n- 二（较长的一项）\n\n> 引用的话"), mvText("**加粗** 与 `代码` 和 [链接](https://example.com)")};
    for (const QString &text : texts) {
        ChatMarkdownView view;
        view.setMarkdownText(text, style);
        view.resize(700, 200);
        view.show();
        zorv::test::pump();
        QTextDocument *doc = view.document();
        ASSERT_GT(doc->textWidth(), 0);
        const int ideal = view.idealTextWidth();
        const qreal shownAt = doc->textWidth();
        doc->setTextWidth(-1);
        const int unlimited = int(std::ceil(doc->idealWidth())) + 1;
        doc->setTextWidth(shownAt);
        ASSERT_LT(unlimited, shownAt) << text.left(12).toStdString();
        EXPECT_EQ(ideal, unlimited) << text.left(12).toStdString();
    }
}

// A view as wide as its text, as a bubble's column sets it, reads its natural width and its
// height at a wider width from the layout it has (each reading of a streamed reply laid it all
// out twice more), and the answers are those of a fresh view.
TEST(ChatMarkdownView, AViewAsWideAsItsTextMeasuresFromTheLayoutItHas) {
    ChatMarkdownStyle style;
    style.text = Qt::black;
    const QString texts[] = {QStringLiteral("短"),
                             mvText("## 标题\n\n| 项目 | 负责人 | 截止 |\n|---|---|---|\n| 接口联调 | 王芳 | 周五 |\n\n```cpp\nint main() { return 0; }\n```"),
                             mvText("- 一\n- 二（较长的一项）\n\n> 引用的话 😀")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(12).toStdString());
        ChatMarkdownView view;
        view.setMarkdownText(text, style);
        view.setMaximumWidth(700);
        view.resize(view.sizeHint().width(), 200);
        view.show();
        zorv::test::pump();
        QTextDocument *doc = view.document();
        ASSERT_EQ(doc->textWidth(), view.idealTextWidth());
        // Read again: the measurements of the earlier text are stale.
        view.setMarkdownText(text, style);
        doc->size();
        ChatMarkdownView fresh;
        fresh.setMarkdownText(text, style);
        const int wider = view.width() + 200;
        QSignalSpy laidOut(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
        EXPECT_EQ(view.idealTextWidth(), fresh.idealTextWidth());
        EXPECT_EQ(view.heightForWidth(wider), fresh.heightForWidth(wider));
        EXPECT_EQ(laidOut.count(), 0);
    }
}

namespace {

// A streaming employee-style reply of the given paragraphs in a 600-wide window, the bubble as
// tall as its text.
struct TallStreamingBubble {
    BubbleTestController controller;
    ChatMessageBubbleInputs in;
    QWidget window;
    ChatMessageBubble *bubble = nullptr;
    explicit TallStreamingBubble(const QStringList &paragraphs) {
        in.message = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, paragraphs.join(QStringLiteral("\n\n")));
        in.message.isStreaming = true;
        in.message.streamingContent = in.message.content;
        in.controller = &controller;
        in.employeeStyle = true;
        in.isStreamingMessage = true;
        bubble = new ChatMessageBubble(in);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(bubble);
        window.resize(600, 400);
        window.show();
    }
    // Shown, and grown past `height` once its text is laid out.
    bool shownAtLeast(int height) {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        bubble->resize(bubble->width(), bubble->sizeHint().height());
        return zorv::test::waitUntil([&] { return bubble->height() > height; });
    }
};

} // namespace

// A tall employee-style card draws its shadow only near the repainted area: a repaint of
// any band of the bubble shows what painting all of it shows there.
TEST(ChatMessageBubble, ARepaintedBandOfATallCardLooksAsInTheWholePaint) {
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines.append(QStringLiteral("第%1段：长回复的一行文字。").arg(i));
    TallStreamingBubble tall(lines);
    ChatMessageBubble *bubble = tall.bubble;
    ASSERT_TRUE(tall.shownAtLeast(1500)) << bubble->height();
    QImage whole(bubble->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    bubble->render(&whole, QPoint(), QRegion(bubble->rect()), QWidget::DrawChildren);
    for (const int top : {0, bubble->height() / 2, bubble->height() - 120}) {
        SCOPED_TRACE(top);
        const QRect band(0, top, bubble->width(), 120);
        QImage part(bubble->size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::white);
        // The region is drawn at the offset given: the band keeps its place.
        bubble->render(&part, band.topLeft(), QRegion(band), QWidget::DrawChildren);
        const QImage a = part.copy(band), b = whole.copy(band);
        int differing = 0, worst = 0;
        QPoint where;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
                if (d > 0) {
                    ++differing;
                    if (d > worst) { worst = d; where = QPoint(x, y); }
                }
            }
        EXPECT_EQ(differing, 0) << "worst " << worst << " at " << where.x() << "," << where.y() << " width " << a.width();
    }
}

// Over the flat middle of its shadow a tall employee-style card lays its face and the shadow in
// one fill: the card in its bubble shows there what the whole shadow with the face painted over
// it shows, to a step of rounding.
TEST(ChatMessageBubble, ATallCardShowsItsFaceOverItsShadow) {
    // A first paragraph that takes the card's whole width, then short ones.
    QStringList lines{QString(120, QChar(0x5b57))};
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("第%1段。").arg(i));
    TallStreamingBubble tall(lines);
    ChatMessageBubble *bubble = tall.bubble;
    const ChatMessageBubbleInputs &in = tall.in;
    ASSERT_TRUE(tall.shownAtLeast(1000)) << bubble->height();
    QWidget *card = bubble->card();
    const QRect at(card->mapTo(bubble, QPoint()), card->size());
    const BubbleDecoration d = ChatMessageBubble::decorationOf(in.message, true, bubble);
    ASSERT_TRUE(d.shadow);
    const QColor ground(236, 240, 244);
    QImage shown(bubble->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(ground);
    bubble->render(&shown, QPoint(), QRegion(bubble->rect()), QWidget::DrawChildren);
    QImage expected(bubble->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(ground);
    {
        QPainter p(&expected);
        BoxShadow shadow;
        shadow.color = d.shadow->colour;
        shadow.blurRadius = d.shadow->blur;
        paintBoxShadow(p, QRectF(at).translated(d.shadow->offset), std::max({d.topLeft, d.topRight, d.bottomLeft, d.bottomRight}) * 0.6,
                       shadow);
        ChatMessageBubble::paintCardFace(p, QRectF(at), d);
    }
    // The card's right side beside the short lines of text, from below the first paragraph to
    // above its bottom corners, and its edges (outline and margins) level with it, where the
    // card lays the shadow's sides with its face.
    const QRect beside(at.left() + at.width() * 3 / 4, at.top() + 200, at.width() / 4 - 30, at.height() - 230);
    ASSERT_GT(beside.width(), 20);
    for (const QRect &part : {beside, QRect(at.left(), beside.top(), 12, beside.height()),
                              QRect(at.right() - 11, beside.top(), 12, beside.height())}) {
        SCOPED_TRACE(part.x());
        int worst = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 1);
    }
}

// The footer is made before the bubble stands in its window: its time and action labels take
// the colours of the theme the bubble is shown in and follow a change of it (before, a dark
// page showed them dark on dark).
TEST(ChatMessageBubble, TheFooterTakesTheColoursOfTheThemeItIsShownIn) {
    const DesktopTheme before = currentDesktopTheme();
    struct Restore {
        DesktopTheme theme;
        ~Restore() { DesktopThemeContext::instance().setTheme(theme); }
    } restore{before};
    BubbleTestController controller;
    ChatMessageBubbleInputs in;
    in.message = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("好的"));
    in.controller = &controller;
    auto *bubble = new ChatMessageBubble(in);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(bubble);
    window.resize(600, 300);
    const auto colours = [&] {
        QStringList out;
        if (auto *time = bubble->footer()->findChild<QLabel *>(QStringLiteral("bubbleTime")))
            out.append(time->property("textColour").value<QColor>().name(QColor::HexArgb));
        for (auto *button : bubble->footer()->findChildren<BubbleActionButton *>())
            out.append(button->colour().name(QColor::HexArgb));
        return out;
    };
    const auto expected = [&] {
        const ColorScheme s = schemeOf(bubble);
        QStringList out{schemeColor(s.onSurface, 0.5).name(QColor::HexArgb)};
        for (int i = 0; i < bubble->footer()->findChildren<BubbleActionButton *>().size(); ++i)
            out.append(schemeColor(s.onSurface, 0.6).name(QColor::HexArgb));
        return out;
    };
    window.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return colours() == expected(); })) << colours().join(u' ').toStdString();
    const QStringList light = colours();
    ASSERT_GE(light.size(), 2);
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(before.isDark() ? Brightness::light : Brightness::dark));
    EXPECT_TRUE(zorv::test::waitUntil([&] { return colours() == expected() && colours() != light; }))
        << colours().join(u' ').toStdString() << " / " << expected().join(u' ').toStdString();
}

// Employee bubbles shown while the theme switches between light and dark take the new
// theme's colours (card, text, code, links, the band over a busy reply, the read-all strip):
// they look as bubbles made in that theme do. They kept the old ones until a restart.
TEST(ChatMessageBubble, EmployeeBubblesFollowALiveThemeSwitch) {
    const DesktopTheme before = currentDesktopTheme();
    struct Restore {
        DesktopTheme theme;
        ~Restore() { DesktopThemeContext::instance().setTheme(theme); }
    } restore{before};
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    const Moment at = Moment::fromMillisecondsSinceEpoch(1760000000000);
    QList<ChatMessage> messages;
    messages.append(bubbleMessage(ChatMessageRole::user, ChatMessageType::text, QStringLiteral("帮我看看周报")));
    messages.append(bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text,
                                  QStringLiteral("## 进展\n\n- **接口**联调 `api`\n- 见 [文档](https://example.com)\n\n"
                                                 "| 项 | 人 |\n|---|---|\n| 接口 | 王芳 |\n\n```\nint x = 1;\n```")));
    messages.append(bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, repeatTo(QStringLiteral("长回复。"), 420)));
    messages.append(bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("正在整理\n\n- 第一项")));
    for (ChatMessage &m : messages)
        m.createdAt = at;
    // The last one is a reply still streaming, under the sweeping band.
    messages.last().isStreaming = true;
    messages.last().streamingContent = messages.last().content;
    const auto makeWindow = [&](QWidget &window) {
        auto *column = new QVBoxLayout(&window);
        for (int i = 0; i < messages.size(); ++i) {
            ChatMessageBubbleInputs in;
            in.message = messages[i];
            in.controller = &controller;
            in.employeeStyle = true;
            in.maxWidthFactor = 0.78;
            in.isStreamingMessage = in.isBusy = i == messages.size() - 1;
            column->addWidget(new ChatMessageBubble(in));
        }
        column->addStretch();
        // The window keeps the focus: a text view given it shows its caret.
        window.setFocusPolicy(Qt::StrongFocus);
        window.setFocus();
        window.resize(640, 1100);
        window.show();
    };
    const auto bubblesOf = [](QWidget &window) { return window.findChildren<ChatMessageBubble *>(); };
    const auto picture = [](QWidget &window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto differing = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    const Brightness first = before.isDark() ? Brightness::dark : Brightness::light;
    const Brightness second = first == Brightness::dark ? Brightness::light : Brightness::dark;
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(first));
    QWidget shown;
    makeWindow(shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // The band mid-sweep.
    clock.now += SweepBand::cycleMs / 2;
    QImage previous;
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        const QImage now = picture(shown);
        const bool settled = now == previous;
        previous = now;
        return settled;
    }));
    const QImage firstLook = previous;
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(second));
    QWidget made;
    makeWindow(made);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&made));
    ASSERT_EQ(bubblesOf(shown).size(), bubblesOf(made).size());
    EXPECT_TRUE(zorv::test::waitUntil([&] { return differing(picture(shown), picture(made)) == 0; }))
        << differing(picture(shown), picture(made)) << " pixels differ";
    EXPECT_GT(differing(firstLook, picture(shown)), 10000);
    // Each card in the new theme's decoration.
    for (int i = 0; i < bubblesOf(shown).size(); ++i)
        EXPECT_EQ(bubblesOf(shown)[i]->card()->grab().toImage(), bubblesOf(made)[i]->card()->grab().toImage()) << i;
    // And back again: as bubbles made in the first theme (the band starts its sweep anew).
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(first));
    QWidget again;
    makeWindow(again);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_TRUE(zorv::test::waitUntil([&] { return differing(picture(shown), picture(again)) == 0; }))
        << differing(picture(shown), picture(again)) << " pixels differ";
}

// A reply streamed into the employee view keeps the blocks it finished and shows, at every
// length, what the whole text shows; the last, whole reading starts anew.
// The styles the employee view's reading tests use.
ChatMarkdownStyle markdownTestStyle() {
    ChatMarkdownStyle style;
    style.text = Qt::black;
    style.link = Qt::blue;
    style.codeBackground = QColor(0, 0, 0, 20);
    style.rule = Qt::gray;
    return style;
}

// The blocks of a document with their formats and fragments, one line each.
QStringList markdownShape(QTextDocument *doc) {
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        QString line = QStringLiteral("%1|h%2|l%3|q%4|c%5|t%6|lh%7|m%8,%9")
                           .arg(b.text())
                           .arg(f.headingLevel())
                           .arg(b.textList() ? int(b.textList()->format().style()) : 0)
                           .arg(f.intProperty(QTextFormat::BlockQuoteLevel))
                           .arg(f.hasProperty(QTextFormat::BlockCodeFence) || f.nonBreakableLines())
                           .arg(QTextCursor(b).currentTable() != nullptr)
                           .arg(f.lineHeight())
                           .arg(f.topMargin())
                           .arg(f.bottomMargin());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat c = it.fragment().charFormat();
            line += QStringLiteral(" [%1 %2 %3 %4 %5]")
                        .arg(it.fragment().length())
                        .arg(c.font().pixelSize())
                        .arg(c.font().bold())
                        .arg(c.foreground().color().name())
                        .arg(c.anchorHref());
        }
        out.append(line);
    }
    return out;
}

// Waits until the view shows the text it was given last (read on a pooled thread, which a
// loaded machine may start late).
void waitForReading(ChatMarkdownView &view) {
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !view.isReading(); }, std::chrono::seconds(30)));
}

// Read at once or on a pooled thread, a growing reply shows the same.
class GrowingReading : public ::testing::TestWithParam<bool> {};

TEST_P(GrowingReading, AGrowingReplyKeepsItsFinishedBlocksAndShowsWhatTheWholeTextShows) {
    const ChatMarkdownStyle style = markdownTestStyle();
    const bool onWorker = GetParam();
    const QString reply = mvText(
        "## 本周进展\n\n我整理了风险项，**重点**如下：\n\n- 接口联调延期\n- 测试环境不足 😅\n\n| 项目 | 负责人 |\n|---|---|\n"
        "| 接口 | 王芳 |\n\n```cpp\nint main() {\n\n  return 0;\n}\n```\n\n> 引用一段\n\n1. 第一\n\n2. 第二\n\n    缩进的续行\n\n"
        "![图](http://example.com/a.png) 结尾 [链接](https://example.com)\n\n**粗体开头**\n\n***\n\n2024年底完成\n\n"
        "| 表 | 接表 |\n|---|---|\n| 1 | 2 |\n\n| 又一表 |\n|---|\n\n---\n\n___\n\n尾\n");
    const auto shape = markdownShape;
    ChatMarkdownView growing;
    growing.setReadsOnWorker(onWorker);
    for (qsizetype n = 1;; n = std::min(n + 7, reply.size())) {
        const QString text = reply.left(n);
        growing.setMarkdownText(text, style, true);
        waitForReading(growing);
        if (!text.endsWith(u'\n') && n != reply.size())
            continue; // a line still being written may read otherwise once it ends
        ChatMarkdownView whole;
        whole.setMarkdownText(text, style);
        ASSERT_EQ(shape(growing.document()).join(u'\n').toStdString(), shape(whole.document()).join(u'\n').toStdString())
            << text.toStdString();
        EXPECT_EQ(growing.heightForWidth(320), whole.heightForWidth(320)) << text.toStdString();
        EXPECT_EQ(growing.foreignPictures(), whole.foreignPictures()) << n;
        if (n == reply.size())
            break;
    }
    EXPECT_GT(ChatMarkdownView::finishedLength(reply), 0);
    // The finished blocks are not read again: a mark on the first block stays while it grows.
    growing.document()->begin().setUserState(7);
    const QString longer = reply + mvText("\n\n再加一段");
    growing.setMarkdownText(longer, style, true);
    waitForReading(growing);
    EXPECT_EQ(growing.document()->begin().userState(), 7);
    // The end of the reply only extended it: its finished blocks stay, and it shows what the
    // whole text shows.
    growing.setMarkdownText(longer, style, false);
    EXPECT_EQ(growing.document()->begin().userState(), 7);
    ChatMarkdownView whole;
    whole.setMarkdownText(longer, style);
    EXPECT_EQ(shape(growing.document()), shape(whole.document()));
    // A reference link definition may change the blocks above it: such an end is read whole.
    const QString defined = longer + mvText("\n\n[周报]: https://example.com/weekly\n");
    growing.setMarkdownText(defined, style, false);
    EXPECT_EQ(growing.document()->begin().userState(), -1);
    ChatMarkdownView wholeDefined;
    wholeDefined.setMarkdownText(defined, style);
    EXPECT_EQ(shape(growing.document()), shape(wholeDefined.document()));
}

INSTANTIATE_TEST_SUITE_P(ChatMarkdownView, GrowingReading, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "OnWorker" : "AtOnce"; });

// Read on a pooled thread, the readings of a growing reply show in the order they were given:
// texts given while one is read are read after it (the last one, which continues the others),
// the end of the reply is read at once and a reading under way then is dropped, and a view
// closed while it reads takes nothing.
TEST(ChatMarkdownView, ReadingsOnAPooledThreadShowInOrder) {
    const ChatMarkdownStyle style = markdownTestStyle();
    const QString reply = mvText("## 标题\n\n第一段 😅\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n| 测试 | 李雷 |\n\n"
                                 "```cpp\nint main() {}\n```\n\n- 一\n- 二\n\n尾段");
    const auto whole = [&](const QString &text) {
        ChatMarkdownView view;
        view.setMarkdownText(text, style);
        return markdownShape(view.document());
    };
    ChatMarkdownView view;
    view.setReadsOnWorker(true);
    QSignalSpy read(&view, &ChatMarkdownView::textRead);
    const qsizetype first = reply.indexOf(u'|');
    view.setMarkdownText(reply.left(first), style, true); // the first reading reads whole, at once
    EXPECT_FALSE(view.isReading());
    const qsizetype row = reply.indexOf(mvText("| 测试"));
    view.setMarkdownText(reply.left(row), style, true);
    EXPECT_TRUE(view.isReading());
    view.setMarkdownText(reply.left(row + 4), style, true);
    view.setMarkdownText(reply.left(reply.indexOf(u'`')), style, true);
    EXPECT_EQ(view.markdownText(), reply.left(reply.indexOf(u'`')));
    waitForReading(view);
    EXPECT_EQ(markdownShape(view.document()), whole(reply.left(reply.indexOf(u'`'))));
    EXPECT_GE(read.count(), 1);
    // The end, given while a reading is under way, shows at once; the reading never shows.
    view.setMarkdownText(reply.left(reply.indexOf(mvText("- 二"))), style, true);
    EXPECT_TRUE(view.isReading());
    view.setMarkdownText(reply, style, false);
    EXPECT_FALSE(view.isReading());
    EXPECT_EQ(markdownShape(view.document()), whole(reply));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(markdownShape(view.document()), whole(reply));
    // Closed while it reads.
    auto closed = std::make_unique<ChatMarkdownView>();
    closed->setReadsOnWorker(true);
    closed->setMarkdownText(reply.left(first), style, true);
    closed->setMarkdownText(reply.left(row), style, true);
    closed.reset();
    QTest::qWait(50);
    QCoreApplication::processEvents();
}

// The blocks of the open part of a growing reply that read the same stay as they are laid out:
// only the block being written and what follows it are replaced. A list that grows stays one
// list (its items numbered on), and a table is read again whole.
TEST(ChatMarkdownView, AGrowingReplyReplacesOnlyTheBlocksThatReadOtherwise) {
    const ChatMarkdownStyle style = markdownTestStyle();
    const QString head = mvText("## 标题\n\n");
    const QString open = mvText("我整理了风险项，**重点**如下：\n\n1. 接口联调\n2. 测试环境");
    ChatMarkdownView growing;
    growing.setMarkdownText(head + open, style, true);
    ASSERT_EQ(ChatMarkdownView::finishedLength(head + open), head.size());
    ASSERT_TRUE(growing.document()->findBlockByNumber(1).text().startsWith(mvText("我整理了")));
    growing.document()->findBlockByNumber(1).setUserState(3);
    growing.document()->findBlockByNumber(2).setUserState(4);
    const auto checkWhole = [&](const QString &text) {
        ChatMarkdownView whole;
        whole.setMarkdownText(text, style);
        EXPECT_EQ(markdownShape(growing.document()), markdownShape(whole.document())) << text.toStdString();
        // Each list as in the whole reading: the same items in one list, numbered alike.
        for (QTextBlock a = growing.document()->begin(), b = whole.document()->begin(); a.isValid() && b.isValid();
             a = a.next(), b = b.next()) {
            ASSERT_EQ(bool(a.textList()), bool(b.textList())) << a.text().toStdString();
            if (a.textList()) {
                EXPECT_EQ(a.textList()->count(), b.textList()->count()) << a.text().toStdString();
                EXPECT_EQ(a.textList()->itemNumber(a), b.textList()->itemNumber(b)) << a.text().toStdString();
            }
        }
    };
    const QString longer = head + open + mvText("不足\n3. 上线");
    growing.setMarkdownText(longer, style, true);
    checkWhole(longer);
    EXPECT_EQ(growing.document()->findBlockByNumber(1).userState(), 3) << "the paragraph stays";
    EXPECT_EQ(growing.document()->findBlockByNumber(2).userState(), -1) << "the list is read again whole";
    // A table after the list: the paragraph stays (the list's last item takes another margin,
    // and the block above a table is read with it).
    const QString after = longer + mvText("\n\n| 项 | 人 |\n|---|---|\n| 接口 | 王芳 |\n");
    growing.setMarkdownText(after, style, true);
    checkWhole(after);
    EXPECT_EQ(growing.document()->findBlockByNumber(1).userState(), 3);
    const QString more = after + mvText("| 测试 | 李雷 |\n\n尾");
    growing.setMarkdownText(more, style, true);
    checkWhole(more);
    EXPECT_EQ(growing.document()->findBlockByNumber(1).userState(), 3);
    growing.setMarkdownText(more + mvText("段\n\n*重点*"), style, true);
    checkWhole(more + mvText("段\n\n*重点*"));
    growing.setMarkdownText(more + mvText("段\n\n*重点*"), style, false);
    checkWhole(more + mvText("段\n\n*重点*"));
}

// A growing reply is as wide as the whole text at each reading and width: a finished paragraph
// that wraps is remembered (not looked at again), and forgotten when the width changes.
TEST(ChatMarkdownView, AGrowingReplyIsAsWideAsTheWholeTextAtEachReadingAndWidth) {
    const ChatMarkdownStyle style = markdownTestStyle();
    const QString reply = mvText("短的一段\n\n我整理了项目周报里的风险项，重点如下：接口联调延期，测试环境不足，上线时间待定。\n\n"
                                 "短\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n\n尾段\n\n再一段\n");
    ChatMarkdownView growing, whole;
    for (ChatMarkdownView *view : {&growing, &whole}) {
        view->setMaximumWidth(700);
        view->resize(320, 200);
        view->show();
    }
    zorv::test::pump();
    const auto sizeBoth = [&](int width) {
        for (ChatMarkdownView *view : {&growing, &whole}) {
            view->setMaximumWidth(width); // as wide as it may be: a text that wraps is that wide
            view->resize(width, 200);
        }
        zorv::test::pump();
    };
    sizeBoth(320);
    const qsizetype end = reply.size() - 4;
    for (qsizetype n = 4; n <= end; n += 5) {
        const QString text = reply.left(n);
        growing.setMarkdownText(text, style, true);
        whole.setMarkdownText(text, style);
        ASSERT_EQ(growing.document()->textWidth(), whole.document()->textWidth());
        ASSERT_EQ(growing.idealTextWidth(), whole.idealTextWidth()) << text.toStdString();
    }
    // Another width: the paragraph no longer wraps; the reply goes on growing.
    for (const int width : {690, 320}) {
        SCOPED_TRACE(width);
        sizeBoth(width);
        EXPECT_EQ(growing.idealTextWidth(), whole.idealTextWidth());
        for (const QString &text : {reply.left(end + 2), reply}) {
            growing.setMarkdownText(text, style, true);
            whole.setMarkdownText(text, style);
            EXPECT_EQ(growing.idealTextWidth(), whole.idealTextWidth()) << text.toStdString();
        }
    }
}

// Colour emoji show as pictures drawn once for every view, at every width and paint (the font
// engine decoded each again at every layout pass); text symbols stay text, a selection copies
// the emoji as text, and the kept pictures are bounded.
TEST(ChatMarkdownView, ColourEmojiShowAsKeptPicturesAndCopyAsText) {
    ChatMarkdownStyle style;
    style.text = Qt::black;
    const QString text = mvText("测试环境不足 😅 → 完成 ✅ 👨‍👩‍👧 与 👍🏽 结束");
    const auto pictures = [](QTextDocument *doc) {
        QStringList names;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names.append(it.fragment().charFormat().toImageFormat().name());
        return names;
    };
    ChatMarkdownView first;
    first.setMarkdownText(text, style);
    const QStringList names = pictures(first.document());
    ASSERT_EQ(names.size(), 3) << names.join(u' ').toStdString();
    for (const QString &name : names)
        EXPECT_TRUE(name.startsWith(QStringLiteral("zorv-emoji:"))) << name.toStdString();
    // Symbols the text font has stay text.
    EXPECT_TRUE(first.document()->toPlainText().contains(QChar(0x2192)));
    if (QFontMetrics(first.font()).inFontUcs4(0x1F605)) {
        EXPECT_TRUE(first.document()->toPlainText().contains(mvText("😅")));
    }
    EXPECT_FALSE(first.document()->toPlainText().contains(mvText("✅")));
    first.resize(300, 120);
    first.show();
    zorv::test::pump();
    first.grab();
    const int drawn = ChatEmojiPictures::drawn();
    ChatMarkdownView second;
    second.setMarkdownText(text, style);
    for (const int width : {120, 320, 200})
        EXPECT_GT(second.heightForWidth(width), 0);
    second.resize(200, 120);
    second.show();
    zorv::test::pump();
    second.grab();
    first.resize(180, 120);
    zorv::test::pump();
    first.grab();
    EXPECT_EQ(ChatEmojiPictures::drawn(), drawn) << "the second view and the new widths draw no emoji again";
    // A picture stands on the line as the glyph does: the text is as high as with a plain letter.
    ChatMarkdownView plain;
    plain.setMarkdownText(mvText("测试环境不足 😅 → 完成 好 好 与 好 结束"), style);
    EXPECT_NEAR(second.heightForWidth(600), plain.heightForWidth(600), 6);

    first.selectAll();
    first.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->html().contains(QStringLiteral("zorv-emoji"))) << copied->html().toStdString();
    EXPECT_TRUE(copied->html().contains(mvText("✅")));

    for (int i = 0; i < ChatEmojiPictures::kLimit + 20; ++i)
        ChatEmojiPictures::picture(mvText("😅"), 10, 1.0 + i / 1000.0);
    EXPECT_LE(ChatEmojiPictures::kept(), ChatEmojiPictures::kLimit);
}

// A growing one-line paragraph (a reply with no line breaks) is appended to where no inline
// span is open, and shows at every length what reading the whole text shows.
TEST(ChatMarkdownView, AGrowingLineIsAppendedToAndShowsWhatTheWholeTextShows) {
    const ChatMarkdownStyle style = markdownTestStyle();
    QString team;
    for (int i = 0; i < 12; ++i)
        team += mvText("第%1段：检查了会话令牌的处理，**没有**发现明文输出 ✅ ").arg(i);
    const QString lines[] = {
        team,
        mvText("## 标题\n\n") + team,
        QStringLiteral("Some *emph* and `code span` with [a link](https://example.com) and ![pic](http://e.com/a.png) "
                       "then **bold text** snake_case_word ~~strike~~ <b>html</b> two  spaces \\*escaped* end"),
        mvText("第一句，第二句。**粗体**，_斜体_，`代码`：结束！第三句，**跨，逗号的粗体**，完。"),
        mvText("- 列表项 后面 还有 更多 的 文字 和 **粗体** 结束"),
        team + mvText("\n\n下一段 也 有 空格 **粗** 完"),
    };
    for (const QString &text : lines) {
        SCOPED_TRACE(text.left(16).toStdString());
        ChatMarkdownView growing;
        for (qsizetype n = 1;; n = std::min(n + 3, text.size())) {
            growing.setMarkdownText(text.left(n), style, true);
            ChatMarkdownView whole;
            whole.setMarkdownText(text.left(n), style);
            ASSERT_EQ(markdownShape(growing.document()).join(u'\n').toStdString(),
                      markdownShape(whole.document()).join(u'\n').toStdString())
                << n;
            ASSERT_EQ(growing.foreignPictures(), whole.foreignPictures()) << n;
            if (n == text.size())
                break;
        }
        EXPECT_EQ(growing.heightForWidth(320), [&] {
            ChatMarkdownView whole;
            whole.setMarkdownText(text, style);
            return whole.heightForWidth(320);
        }());
    }
    // The line's block stays while the line grows: it is appended to, not read again.
    ChatMarkdownView growing;
    growing.setMarkdownText(team.left(100), style, true);
    growing.document()->lastBlock().setUserState(7);
    for (qsizetype n = 110; n < team.size(); n += 10)
        growing.setMarkdownText(team.left(n), style, true);
    growing.setMarkdownText(team, style, true);
    EXPECT_EQ(growing.document()->lastBlock().userState(), 7);
    // The end of the reply is the text shown: nothing is read again.
    growing.setMarkdownText(team, style, false);
    EXPECT_EQ(growing.document()->lastBlock().userState(), 7);
}

TEST(ChatMarkdownView, FinishedBlocksOfAGrowingText) {
    struct Case {
        const char *text;
        const char *finished; // the finished prefix
    } cases[] = {
        {"一段", ""},
        {"一段\n\n二段", ""}, // the line being written is no finished block's start
        {"一段\n\n二段\n", "一段\n\n"},
        {"一段\n\n二段\n\n三", "一段\n\n"},
        {"```\na\n\nb\n", ""}, // inside a fence
        {"```\na\n\nb\n```\n\n后\n", "```\na\n\nb\n```\n\n"},
        {"- a\n\n- b\n", ""}, // a list item may belong to the list above
        {"1. a\n\n2. b\n", ""},
        {"段\n\n    缩进\n", ""}, // an indented line continues
        {"段\n\n| a | b |\n", ""},
        {"段\n\n**粗**开头\n", "段\n\n"},
        {"段\n\n* 项\n", ""},
        {"段\n\n-\n", ""},
        {"段\n\n2024年\n", "段\n\n"},
        {"段\n\n3) 项\n", ""},
        {"段\n\n> 引\n", ""},
        {"段\n\n---\n", ""}, // a rule reads otherwise at the start of a part
        {"段\n\n___\n", ""},
        {"段\n\n* * *\n", ""},
        {"段\n\n-1 度\n", "段\n\n"},
        {"# 标题\n\n正文\n", "# 标题\n\n"},
        {"段\n\n\n\n后\n", "段\n\n\n\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatMarkdownView::finishedLength(mvText(c.text)), mvText(c.finished).size()) << c.text;
}

// A growing text whose line being written is only a list item's marker after a blank line:
// Qt's reader makes the paragraph above it that list item (a bullet flickered on it, and the
// view widened and narrowed again with the reading). The marker is read once it has text.
TEST(ChatMarkdownView, AGrowingTextReadsAListItemOnceItHasText) {
    struct Case {
        const char *text;
        const char *read;
    } cases[] = {
        {"段落\n\n-", "段落\n\n"},
        {"段落\n\n- ", "段落\n\n"},
        {"段落\n\n* ", "段落\n\n"},
        {"段落\n\n+", "段落\n\n"},
        {"段落\n\n12.", "段落\n\n"},
        {"段落\n\n3) ", "段落\n\n"},
        {"段落\n  \n  -", "段落\n  \n"},
        {"```\na\n```\n\n-", "```\na\n```\n\n"},
        {"段落\n\n- 项", "段落\n\n- 项"},     // the item has text
        {"段落\n-", "段落\n-"},                 // a heading's underline
        {"-", "-"},                               // nothing above
        {"\n\n-", "\n\n-"},
        {"段落\n\n    -", "段落\n\n    -"},   // indented: code
        {"```\n段落\n\n-", "```\n段落\n\n-"}, // inside a fence
        {"段落\n\n-x", "段落\n\n-x"},
        {"段落\n\n1.5", "段落\n\n1.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatMarkdownView::withoutOpenListMarker(mvText(c.text)).toStdString(), c.read) << c.text;

    const ChatMarkdownStyle style = markdownTestStyle();
    const QString above = mvText("## 标题\n\n我整理了风险项，**重点**如下：\n\n");
    ChatMarkdownView growing;
    growing.setMarkdownText(above + mvText("- 第一"), style, true);
    growing.setMarkdownText(above + mvText("- 第一\n\n尾段\n\n-"), style, true);
    EXPECT_EQ(growing.markdownText(), above + mvText("- 第一\n\n尾段\n\n-"));
    ChatMarkdownView whole;
    whole.setMarkdownText(above + mvText("- 第一\n\n尾段\n\n"), style);
    EXPECT_EQ(markdownShape(growing.document()), markdownShape(whole.document()));
    EXPECT_FALSE(growing.document()->lastBlock().textList()) << "the paragraph above the marker stays one";
    for (const char *more : {"- ", "- 第二", "- 第二\n"}) {
        const QString text = above + mvText("- 第一\n\n尾段\n\n") + mvText(more);
        growing.setMarkdownText(text, style, true);
        ChatMarkdownView read;
        read.setMarkdownText(ChatMarkdownView::withoutOpenListMarker(text), style);
        EXPECT_EQ(markdownShape(growing.document()), markdownShape(read.document())) << more;
    }
    // The last reading of a reply reads it as it is.
    const QString ended = above + mvText("尾段\n\n-");
    growing.setMarkdownText(ended, style, false);
    ChatMarkdownView endedWhole;
    endedWhole.setMarkdownText(ended, style);
    EXPECT_EQ(markdownShape(growing.document()), markdownShape(endedWhole.document()));
}

// The view draws its tables' rules where the text layout would draw their collapsed borders,
// pixel for pixel (a translucent rule colour shows each rule drawn twice between cells, once
// outside), in a paint of any part; a copy carries the tables with their borders.
TEST(ChatMarkdownView, TableRulesShowAsTheLayoutsOwnBordersInAPaintOfAnyPart) {
    ChatMarkdownStyle style = markdownTestStyle();
    style.rule = QColor(200, 30, 30, 110);
    const QString text = mvText(
        "开头一段\n\n| 项目 | 负责人 | 截止 |\n|---|---|---|\n| 接口 | 王芳 | 周五 |\n\n"
        "| 很长的一段文字在表格里面会换行的吧看看还要更长一些 | b |\n|:---:|---:|\n| `code` | **粗** |\n| 3 | |\n\n"
        "- 列表\n\n| 只有表头 |\n|---|\n\n1. 项\n\n   | 列表里 | 表 |\n   |---|---|\n   | a | b |\n\n尾");
    for (const int width : {320, 140}) {
        SCOPED_TRACE(width);
        ChatMarkdownView view;
        view.setMarkdownText(text, style);
        view.resize(width, view.heightForWidth(width));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        if (!qFuzzyCompare(view.devicePixelRatioF(), 1.0))
            GTEST_SKIP() << "the layout draws the borders on this screen";
        const auto render = [&](const QRect &part) {
            QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            view.viewport()->render(&image, part.topLeft(), QRegion(part));
            return image.copy(part);
        };
        const QImage drawn = render(view.rect());
        // The same tables with the layout drawing their borders.
        QList<QTextTable *> tables;
        for (QTextFrame *frame : view.document()->rootFrame()->childFrames())
            if (auto *table = qobject_cast<QTextTable *>(frame))
                tables.append(table);
        ASSERT_EQ(tables.size(), 4);
        const int h = view.height();
        for (const QRect part : {QRect(0, h / 3, width, h / 3), QRect(0, h - 90, width, 37), QRect(0, 0, width, h / 4)}) {
            SCOPED_TRACE(part.y());
            EXPECT_EQ(render(part), drawn.copy(part));
        }
        for (QTextTable *table : tables) {
            QTextTableFormat f = table->format();
            EXPECT_EQ(f.borderStyle(), QTextFrameFormat::BorderStyle_None);
            f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            table->setFormat(f);
        }
        ASSERT_EQ(view.heightForWidth(width), h);
        const QImage byLayout = render(view.rect());
        int differing = 0, ruled = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                differing += drawn.pixel(x, y) != byLayout.pixel(x, y);
                ruled += byLayout.pixelColor(x, y).green() < 200 && byLayout.pixelColor(x, y).red() > 200;
            }
        EXPECT_GT(ruled, 300) << "the tables' borders";
        EXPECT_EQ(differing, 0);
    }
    // A copy of a table carries its borders.
    ChatMarkdownView view;
    view.setMarkdownText(text, style);
    view.selectAll();
    view.copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasHtml());
    EXPECT_EQ(copied->html().count(QStringLiteral("border-style:solid;")), 4) << copied->html().toStdString();
    EXPECT_FALSE(copied->html().contains(QStringLiteral("border-style:none;")));
}

// The rules of block quotes show in a paint of any part of the view as in a paint of all of it.
TEST(ChatMarkdownView, QuoteRulesShowInAPaintOfAnyPart) {
    ChatMarkdownStyle style = markdownTestStyle();
    style.rule = QColor(200, 0, 0);
    QString text;
    for (int i = 0; i < 12; ++i)
        text += mvText("第%1段文字。\n\n").arg(i);
    text += mvText("> 引用的第一行\n> 引用的第二行\n>\n> 引用的第二段\n\n后面的一段\n\n> 又一段引用\n\n尾");
    ChatMarkdownView view;
    view.setMarkdownText(text, style);
    view.resize(320, view.heightForWidth(320));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto render = [&](const QRect &part) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view.viewport()->render(&image, part.topLeft(), QRegion(part));
        return image.copy(part);
    };
    const QImage all = render(view.rect());
    int red = 0;
    for (int y = 0; y < all.height(); ++y)
        red += all.pixelColor(3, y) == QColor(200, 0, 0);
    EXPECT_GT(red, 30) << "the quotes' rules";
    const int h = view.height();
    for (const QRect part : {QRect(0, h / 2, 320, h - h / 2), QRect(0, h - 70, 320, 70), QRect(0, h * 3 / 4, 320, 24),
                             QRect(0, 0, 320, h / 3)}) {
        SCOPED_TRACE(part.y());
        EXPECT_EQ(render(part), all.copy(part));
    }
}

// An employee reply streamed under the sweeping band: the text grows with each reading (its
// height stayed at the first lines' once a resize had set it), the band keeps what shows of
// the text and draws again only what changed or scrolled into view, and what shows is what a
// bubble made afresh over the whole text shows at the same moment of the band.
namespace {

// The inputs of an employee reply (one message) streaming in under the band.
ChatMessageBubbleInputs streamingEmployeeInputs(BubbleTestController &controller, const ChatMessage &reply,
                                                const QString &text) {
    ChatMessageBubbleInputs in;
    in.message = reply;
    in.message.content = text;
    in.message.isStreaming = true;
    in.message.streamingContent = text;
    in.controller = &controller;
    in.employeeStyle = true;
    in.isStreamingMessage = true;
    in.isBusy = true;
    in.maxWidthFactor = 0.78;
    return in;
}

// A conversation's scroll area that follows the end, as the hosts have it.
struct FollowingConversation {
    QScrollArea window;
    QWidget *rows;
    ChatMessageBubble *bubble;
    explicit FollowingConversation(ChatMessageBubbleInputs in) {
        window.resize(420, 360);
        window.setWidgetResizable(true);
        window.setFrameShape(QFrame::NoFrame);
        window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QScrollBar *bar = window.verticalScrollBar();
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int most) { bar->setValue(most); });
        rows = new QWidget;
        auto *box = new QVBoxLayout(rows);
        bubble = new ChatMessageBubble(std::move(in));
        box->addWidget(bubble);
        box->addStretch();
        window.setWidget(rows);
        window.show();
    }
    ChatMarkdownView *text() const { return bubble->textContent()->markdownView(); }
    // Whether the text shows `given`: given to the view and read (a growing reply is read on a
    // pooled thread, the reading before shown meanwhile).
    bool shows(const QString &given) const { return text() && text()->markdownText() == given && !text()->isReading(); }
    QImage onScreen() { return window.screen()->grabWindow(window.winId()).toImage(); }
    // The band over `reply` once the window shows it whole; none when it does not.
    AnimatedSweepMask *shownUnderTheBand(const QString &reply) {
        if (!QTest::qWaitForWindowExposed(&window) ||
            !zorv::test::waitUntil([&] { return shows(reply); }))
            return nullptr;
        zorv::test::pump();
        return bubble->findChild<AnimatedSweepMask *>();
    }
};

} // namespace

TEST(ChatMessageBubble, AReplyStreamedUnderTheBandGrowsAndShowsWhatAFreshBubbleShows) {
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    QString reply;
    for (int i = 0; i < 16; ++i)
        reply += mvText("第%1段：**检查**了会话令牌的处理，没有发现明文输出 😅\n\n- 一项\n- 二项\n\n").arg(i);
    const ChatMessage base = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString());
    const auto inputsFor = [&](const QString &text) { return streamingEmployeeInputs(controller, base, text); };
    using Conversation = FollowingConversation;
    const auto frame = [&] {
        clock.now += 90;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
    };
    Conversation streamed(inputsFor(reply.left(40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&streamed.window));
    // Pieces shorter than a line: each reading changes lines the last one drew.
    for (qsizetype n = 40; n < reply.size(); n = std::min(reply.size(), n + 23)) {
        streamed.bubble->setInputs(inputsFor(reply.left(n)));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return streamed.shows(reply.left(n)); })) << n;
        frame();
        ChatMarkdownView *text = streamed.text();
        // As high as its text at its width.
        ASSERT_EQ(text->height(), int(std::ceil(text->document()->size().height()))) << n;
    }
    auto *mask = streamed.bubble->findChild<AnimatedSweepMask *>();
    ASSERT_NE(mask, nullptr);
    const qint64 before = mask->effect()->drawnArea();
    streamed.bubble->setInputs(inputsFor(reply));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return streamed.shows(reply); }));
    frame();
    ASSERT_EQ(streamed.bubble->findChild<AnimatedSweepMask *>(), mask);
    ASSERT_GT(streamed.text()->height(), 4 * streamed.window.height());
    // A reading draws what changed and came into view, not the whole text.
    EXPECT_LT(mask->effect()->drawnArea() - before, qint64(streamed.text()->width()) * streamed.window.height() * 2);
    // Frames of the band draw no text again.
    const qint64 drawn = mask->effect()->drawnArea();
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(mask->effect()->drawnArea(), drawn);

    // The conversation follows the reply's end a few turns after its last reading (a loaded
    // machine takes longer).
    QScrollBar *streamedBar = streamed.window.verticalScrollBar();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return streamedBar->value() == streamedBar->maximum(); }));
    // What shows at a moment of the band's cycle, taken before another window can make the
    // streamed one draw all again; then a fresh bubble at that moment of its own cycle.
    const int cycle = mask->animation()->cycleMs();
    clock.now += (cycle - std::llround(mask->animation()->value() * cycle) % cycle) % cycle;
    frame();
    const QImage shown = streamed.onScreen();
    const int scrolled = streamed.window.verticalScrollBar()->value();
    Conversation fresh(inputsFor(reply));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh.window));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return fresh.shows(reply); }));
    // It follows its end over a few turns as well: wait by time, then one frame of the band as
    // the streamed bubble had.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return fresh.window.verticalScrollBar()->value() == scrolled; }));
    frame();
    ASSERT_EQ(fresh.window.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(fresh.onScreen(), shown);
}

// The end of a long streamed reply: the long view is hidden and taken out at once and never
// painted again (it goes a turn later), and the cut text shows as high as its text at its width,
// the size of the cut shown in a fresh bubble, in a wide and a narrow window.
TEST(ChatMessageBubble, TheEndOfALongStreamedReplyShowsTheCutAsAFreshBubbleDoes) {
    struct Case {
        const char *name;
        QString reply;
        int width;
    };
    QString prose, blocks;
    for (int i = 0; i < 12; ++i) {
        prose += mvText("第%1段：检查了会话令牌的处理，没有发现明文输出 😅 这一段要长到换行。\n\n").arg(i);
        blocks += mvText("## 进展%1\n\n- 接口联调\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n\n```\nint main() {}\n```\n\n").arg(i);
    }
    const Case cases[] = {{"prose wide", prose, 900}, {"blocks wide", blocks, 900}, {"prose narrow", prose, 320},
                          {"blocks narrow", blocks, 320}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BubbleTestController controller;
        const ChatMessage base = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString());
        FollowingConversation streamed(streamingEmployeeInputs(controller, base, c.reply));
        streamed.window.resize(c.width, 360);
        ASSERT_NE(streamed.shownUnderTheBand(c.reply), nullptr);
        QPointer<ChatMarkdownView> long_ = streamed.text();
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        long_->viewport()->installEventFilter(&paints);
        ChatMessageBubbleInputs ended = streamingEmployeeInputs(controller, base, c.reply);
        ended.message.isStreaming = false;
        ended.isStreamingMessage = ended.isBusy = false;
        const ChatMessageBubbleInputs again = ended;
        streamed.bubble->setInputs(std::move(ended));
        ASSERT_NE(streamed.bubble->textContent()->readAllStrip(), nullptr);
        ChatMarkdownView *cut = streamed.text();
        ASSERT_NE(cut, long_.data());
        if (long_) {
            EXPECT_FALSE(long_->isVisible());
            EXPECT_FALSE(cut->isAncestorOf(long_) || long_->isAncestorOf(cut));
        }
        // Painted with the cut, then deleted as the event loop would delete it.
        zorv::test::pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(long_.isNull());
        EXPECT_EQ(paints.count, 0);
        // As high as its text laid out afresh at its width.
        std::unique_ptr<QTextDocument> copy(cut->document()->clone());
        copy->setTextWidth(cut->viewport()->width());
        EXPECT_EQ(cut->height(), int(std::ceil(copy->size().height())));
        FollowingConversation fresh{ChatMessageBubbleInputs(again)};
        fresh.window.resize(c.width, 360);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh.window));
        zorv::test::pump();
        ASSERT_NE(fresh.text(), nullptr);
        EXPECT_EQ(cut->markdownText(), fresh.text()->markdownText());
        EXPECT_EQ(cut->size(), fresh.text()->size());
        EXPECT_EQ(streamed.bubble->card()->size(), fresh.bubble->card()->size());
    }
}

// Each reading of a streamed reply is painted where the host's scroll that follows the end
// puts it: no paint shows the grown text at the old place (that paint came a turn before
// the scroll, and the scroll painted it all again).
TEST(ChatMessageBubble, AStreamedReadingIsPaintedOnlyWhereTheFollowingScrollPutsIt) {
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    QString reply;
    for (int i = 0; i < 12; ++i)
        reply += mvText("第%1段：整理了风险项，**重点**如下。\n\n- 接口联调延期\n- 测试环境不足\n\n").arg(i);
    const ChatMessage base = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString());
    FollowingConversation streamed(streamingEmployeeInputs(controller, base, reply.left(30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&streamed.window));
    zorv::test::pump();
    QScrollBar *bar = streamed.window.verticalScrollBar();
    // At each paint of the card: the text as high as it is laid out, the rows as high as their
    // layout makes them at once, and scrolled to their end.
    struct PaintCheck : QObject {
        FollowingConversation *c = nullptr;
        int paints = 0, stale = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() != QEvent::Paint)
                return false;
            ++paints;
            QScrollBar *bar = c->window.verticalScrollBar();
            const int wanted = std::max(c->window.viewport()->height(), c->rows->heightForWidth(c->window.viewport()->width()));
            ChatMarkdownView *text = c->text();
            if (text->height() != int(std::ceil(text->document()->size().height())) || c->rows->height() != wanted ||
                bar->value() != bar->maximum())
                ++stale;
            return false;
        }
    } check;
    check.c = &streamed;
    streamed.bubble->card()->installEventFilter(&check);
    int grew = 0;
    for (qsizetype n = 30; n < reply.size(); n = std::min(reply.size(), n + 37)) {
        const int height = streamed.rows->height();
        streamed.bubble->setInputs(streamingEmployeeInputs(controller, base, reply.left(n)));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return streamed.shows(reply.left(n)); })) << n;
        zorv::test::pump();
        grew += streamed.rows->height() > height;
    }
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_GT(grew, 5);
    EXPECT_GT(check.paints, 0);
    EXPECT_EQ(check.stale, 0);
}

// The band laid straight over the window's picture shows what the band drawn into a picture
// of its own and laid over it shows (a grab paints through the latter), over text, a table
// and an emoji picture.
TEST(ChatMessageBubble, TheBandOverTheWindowLooksAsTheBandDrawnApart) {
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    QString reply;
    for (int i = 0; i < 6; ++i)
        reply += mvText("第%1段：**检查**了会话令牌的处理 😅\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n\n").arg(i);
    FollowingConversation streamed(
        streamingEmployeeInputs(controller, bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString()), reply));
    AnimatedSweepMask *mask = streamed.shownUnderTheBand(reply);
    ASSERT_NE(mask, nullptr);
    for (const int step : {0, 500, 200, 300}) {
        SCOPED_TRACE(step);
        clock.now += step;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        streamed.window.repaint();
        const QImage onScreen = streamed.onScreen().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage apart = streamed.window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(onScreen.size(), apart.size());
        EXPECT_TRUE(onScreen == apart);
    }
}

namespace {

// Eight paragraphs, each with a quote and a code block, for the band's frames over a reply.
QString mvBandReply() {
    QString reply;
    for (int i = 0; i < 8; ++i)
        reply += mvText("第%1段：检查了会话令牌的处理。\n\n> 引用的一行\n\n```\nint x = %1;\n```\n\n").arg(i);
    return reply;
}

} // namespace

// A frame of the band over a reply repaints only the rows of its strip where the reply shows
// something (elsewhere what lies under the text shows at any moment of the band), and what
// shows then is what a repaint of the whole window shows.
TEST(ChatMessageBubble, AFrameOfTheBandRepaintsOnlyTheRowsOfItsStripTheReplyCovers) {
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    const QString reply = mvBandReply();
    FollowingConversation streamed(
        streamingEmployeeInputs(controller, bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString()), reply));
    AnimatedSweepMask *mask = streamed.shownUnderTheBand(reply);
    ASSERT_NE(mask, nullptr);
    struct Painted : QObject {
        QHash<QObject *, QRegion> regions;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                regions[watched] += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } painted;
    mask->installEventFilter(&painted);
    streamed.text()->installEventFilter(&painted);
    const auto area = [](const QRegion &region) {
        qint64 a = 0;
        for (const QRect &r : region)
            a += qint64(r.width()) * r.height();
        return a;
    };
    int thinner = 0;
    for (const int step : {300, 60, 60, 900, 60, 480, 60}) {
        SCOPED_TRACE(step);
        const double before = mask->animation()->value();
        painted.regions.clear();
        clock.now += step;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        const QRegion strip = (QRegion(mask->bandStrip(before)) + QRegion(mask->bandStrip(mask->animation()->value()))) &
                              mask->visibleRegion();
        const QRegion shown = painted.regions.value(mask) + painted.regions.value(streamed.text()).translated(streamed.text()->pos());
        EXPECT_TRUE((shown - strip).isEmpty());
        if (!strip.isEmpty()) {
            EXPECT_FALSE(shown.isEmpty());
        }
        thinner += area(shown) < area(strip);
        // What the frame left on screen is what the window drawn whole into a picture shows (a
        // repaint of the window here paints neither the card nor the band: no check).
        EXPECT_TRUE(streamed.onScreen().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                    streamed.window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_GT(thinner, 3) << "the rows between the lines are left as they are";
}

// Between readings a frame of the band lays back what the views under the text painted last
// (the card, the bubble and the conversation are not asked to paint) and shows what a repaint
// of the whole window shows; a view laid over the text keeps the frames to whole paints.
TEST(ChatMessageBubble, AFrameOfTheBandIsPaintedWithoutTheViewsUnderTheText) {
    zorv::test::AnimationClockGuard clock;
    BubbleTestController controller;
    const QString reply = mvBandReply();
    FollowingConversation streamed(
        streamingEmployeeInputs(controller, bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, QString()), reply));
    AnimatedSweepMask *mask = streamed.shownUnderTheBand(reply);
    ASSERT_NE(mask, nullptr);
    struct Painted : QObject {
        QHash<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } painted;
    QWidget *under[] = {streamed.bubble->card(), streamed.bubble, streamed.window.viewport()};
    for (QWidget *w : under)
        w->installEventFilter(&painted);
    mask->installEventFilter(&painted);
    // The window's own picture, as the paints left it.
    const auto shown = [&] {
        QBackingStore *store = streamed.window.backingStore();
        return store && store->paintDevice()->devType() == QInternal::Image
                   ? static_cast<QImage *>(store->paintDevice())->convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : streamed.onScreen().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The window drawn whole into a picture of its own.
    const auto drawnApart = [&] { return streamed.window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    const auto frame = [&](int step) {
        painted.paints.clear();
        clock.now += step;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
    };
    frame(300); // what shows of the text and lies under it is kept from here on
    int alone = 0;
    for (const int step : {60, 60, 900, 60, 480, 60}) {
        SCOPED_TRACE(step);
        const int before = mask->framesAlone();
        frame(step);
        if (mask->framesAlone() > before) {
            ++alone;
            EXPECT_GT(painted.paints.value(mask), 0);
            for (QWidget *w : under)
                EXPECT_EQ(painted.paints.value(w), 0) << w->metaObject()->className();
        }
        EXPECT_TRUE(shown() == drawnApart());
    }
    EXPECT_GE(alone, 5);

    // A view over the text: every frame paints what lies under the band again, the view on top.
    auto *over = new QWidget(streamed.window.viewport());
    over->setAutoFillBackground(true);
    QPalette red = over->palette();
    red.setColor(QPalette::Window, Qt::red);
    over->setPalette(red);
    over->setGeometry(mask->mapTo(streamed.window.viewport(), QPoint(0, 0)).x(), 100, mask->width(), 40);
    over->show();
    zorv::test::pump();
    const int before = mask->framesAlone();
    for (const int step : {60, 300, 60}) {
        SCOPED_TRACE(step);
        frame(step);
        EXPECT_TRUE(shown() == drawnApart());
    }
    EXPECT_EQ(mask->framesAlone(), before);
}

namespace {

// The messages Qt's logging gets while it lives.
struct MarkdownQtMessages {
    static QStringList &lines() {
        static QStringList l;
        return l;
    }
    static QtMessageHandler &previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
    MarkdownQtMessages() {
        lines().clear();
        previous() = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines().append(m); });
    }
    ~MarkdownQtMessages() { qInstallMessageHandler(previous()); }
};

} // namespace

// Headings take the style's sizes, 20, 18 and 17 for the first three levels and 15 below,
// bold, whole or read while growing, and the reading tells Qt of no bad font size (each
// reading printed "Point size <= 0").
TEST(ChatMarkdownView, HeadingsTakeTheStyleSizesWithoutFontWarnings) {
    const ChatMarkdownStyle style = markdownTestStyle();
    MarkdownQtMessages messages;
    QString text;
    for (int level = 1; level <= 6; ++level)
        text += QString(level, u'#') + mvText(" 第%1级标题 Title\n\n正文一段。\n\n").arg(level);
    ChatMarkdownView whole;
    whole.setMarkdownText(text, style);
    ChatMarkdownView growing;
    for (qsizetype n = 5; n < text.size(); n += 9)
        growing.setMarkdownText(text.left(n), style, true);
    growing.setMarkdownText(text, style, false);
    for (ChatMarkdownView *view : {&whole, &growing}) {
        view->resize(600, 800);
        view->show();
        zorv::test::pump();
        view->grab();
        const int sizes[] = {20, 18, 17, 15, 15, 15};
        int headings = 0;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            const int level = b.blockFormat().headingLevel();
            if (level == 0)
                continue;
            ++headings;
            SCOPED_TRACE(level);
            QFont expected = view->font();
            expected.setPixelSize(sizes[level - 1]);
            expected.setBold(true);
            ASSERT_NE(b.layout(), nullptr);
            ASSERT_GT(b.layout()->lineCount(), 0);
            EXPECT_NEAR(b.layout()->lineAt(0).naturalTextWidth(), QFontMetricsF(expected).horizontalAdvance(b.text()), 1.0);
        }
        EXPECT_EQ(headings, 6);
    }
    for (const QString &line : MarkdownQtMessages::lines())
        EXPECT_FALSE(line.contains(QStringLiteral("QFont"))) << line.toStdString();
}

// A tall card's shadow beside its flat middle is copied from a band of its rows: what the
// bubble paints there, for a paint of the whole bubble or of a strip, is what the shadow's
// pieces painted over the whole box lay down.
TEST(ChatMessageBubble, ATallCardsShadowShowsAsTheWholeShadowPainted) {
    QString text;
    for (int i = 0; i < 60; ++i)
        text += mvText("第%1行的文字。\n\n").arg(i);
    const ChatMessage reply = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text, text);
    BubbleTestController controller;
    FollowingConversation conversation(streamingEmployeeInputs(controller, reply, text));
    ASSERT_TRUE(conversation.shownUnderTheBand(text));
    ChatMessageBubble &bubble = *conversation.bubble;
    ASSERT_GT(bubble.card()->height(), 600);
    const BubbleDecoration d = ChatMessageBubble::decorationOf(reply, true, &bubble);
    ASSERT_TRUE(d.shadow);
    const QRectF box = QRectF(bubble.card()->geometry().translated(bubble.card()->parentWidget()->pos()))
                           .translated(d.shadow->offset);
    BoxShadow shadow;
    shadow.color = d.shadow->colour;
    shadow.blurRadius = d.shadow->blur;
    const double radius = 20 * 0.6;
    QImage whole(bubble.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter p(&whole);
        paintBoxShadow(p, box, radius, shadow);
    }
    // Outside the middle, which takes the shadow's flat colour, and the card's sides level with
    // it, where the card lays the shadow with its face (ATallCardShowsItsFaceOverItsShadow).
    const double reach = shadow.blurRadius * 0.5 + radius + 4;
    const QRect middle = box.adjusted(reach, reach, -reach, -reach).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect card(bubble.card()->mapTo(&bubble, QPoint()), bubble.card()->size());
    const QRect laid(card.left(), middle.top(), card.width(), middle.height());
    const auto ownPaint = [&](const QRegion &part) {
        QImage shown(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        bubble.render(&shown, part.boundingRect().topLeft(), part, QWidget::RenderFlags());
        return shown;
    };
    const int h = bubble.height(), w = bubble.width();
    for (const QRect part : {bubble.rect(), QRect(0, h / 3, w, 70), QRect(0, 10, w, h / 2), QRect(0, h - 90, w, 90)}) {
        SCOPED_TRACE(part.y());
        const QImage shown = ownPaint(QRegion(part));
        int differing = 0, covered = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                if (middle.contains(x, y) || laid.contains(x, y))
                    continue;
                covered += qAlpha(whole.pixel(x, y)) > 0;
                differing += shown.pixel(x, y) != whole.pixel(x, y);
            }
        EXPECT_GT(covered, 100);
        EXPECT_EQ(differing, 0);
    }
}

// A bubble given another width (a conversation's scroll bar coming or going) keeps the views its
// text shows, a cut reply's Markdown view and read-all strip too, and fits the text to the new
// width: the content was made again, and a finished reply was read whole once more.
TEST(ChatMessageBubble, AnotherWidthKeepsTheShownViewsAndFitsTheTextToIt) {
    for (const bool employee : {true, false}) {
        SCOPED_TRACE(employee);
        BubbleTestController controller;
        ChatMessageBubbleInputs in;
        in.message = bubbleMessage(ChatMessageRole::assistant, ChatMessageType::text,
                                   repeatTo(mvText("一段已经完成的回复。\n\n"), 600));
        in.controller = &controller;
        in.employeeStyle = employee;
        in.maxWidthFactor = 0.78;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *bubble = new ChatMessageBubble(in);
        column->addWidget(bubble);
        window.resize(700, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        BubbleTextContent *text = bubble->textContent();
        ASSERT_TRUE(text && text->readAllStrip());
        const auto shownView = [&]() -> QWidget * {
            return employee ? static_cast<QWidget *>(text->markdownView()) : text->viewerView();
        };
        const QPointer<QWidget> strip = text->readAllStrip(), view = shownView();
        ASSERT_TRUE(view);
        const int before = bubble->width();
        window.resize(500, 600);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return bubble->width() != before; }));
        EXPECT_EQ(bubble->textContent(), text);
        EXPECT_TRUE(strip && text->readAllStrip() == strip.data());
        EXPECT_TRUE(view && shownView() == view.data());
        if (employee) { // block Markdown: up to the text's share of the new width
            EXPECT_EQ(text->markdownView()->maximumWidth(), int(bubble->width() * 0.78) - 28);
        }
    }
}
