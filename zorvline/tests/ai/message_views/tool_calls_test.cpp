// A turn's tool calls: the one-line summary, the timeline rows, and the panel in its
// compact and inline forms with the bottom sheet, as real widgets.
#include "message_views_fixture.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/tool_calls_panel/tool_call_timeline_item.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_summary.h"
#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "kit/icons/lucide_icon.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <vector>

using namespace zorv;
using zorv::test::mvText;

namespace {

// The last state is a call whose result is already there while its message is still marked as
// processing. The texts below treat it as running, so having a result is not enough to count as
// finished.
enum class CallState { running, ok, failed, processingWithResult };

// Builds a call message and, unless the call is running, the result message that answers it. The
// failed flag and the error text are separate: failed without an error gives a failure with no
// message, which exercises the fallback texts.
ToolCallEntry toolCall(const char *function, CallState state, const char *arguments = "{}",
                       const char *result = "{}", const char *error = nullptr) {
    // Gives every call in the process its own id (c1, c2 and so on), so two calls of the same
    // function remain different calls. The result's id is the call's id with an "r" added.
    static int counter = 0;
    ChatMessage call;
    call.id = QStringLiteral("c%1").arg(++counter);
    call.role = ChatMessageRole::assistant;
    call.type = ChatMessageType::functionCall;
    call.functionName = mvText(function);
    call.functionArguments = mvText(arguments);
    // Must return before a result is attached: the missing result is what makes the entry pending.
    if (state == CallState::running)
        return ToolCallEntry(call);
    if (state == CallState::processingWithResult)
        call.processingStatus = MessageProcessingStatus::processing;
    const std::optional<QString> message = error ? std::optional(mvText(error)) : std::nullopt;
    return ToolCallEntry(call, ChatMessage::functionResultMessage(mvText(function), mvText(result), message,
                                                                  call.id + QStringLiteral("r"),
                                                                  state == CallState::failed));
}

// The id is made from the text, so building the same error twice gives the same id. The in-place
// tests use this to pass an unchanged error again.
ChatMessage toolError(const char *text) {
    ChatMessage m;
    m.id = QStringLiteral("err-") + mvText(text);
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::error;
    m.content = mvText(text);
    return m;
}

// Finds the text under an object name whichever of the three widget kinds carries it, since one
// name can belong to a plain label in one state and an animated text in another. A missing widget
// gives an empty string, just like an empty text, so absence has to be checked with findChild.
QString widgetText(const QWidget *root, const char *name) {
    const QString objectName = QString::fromLatin1(name);
    if (auto *label = root->findChild<QLabel *>(objectName))
        return label->toolTip().isEmpty() ? label->text() : label->toolTip(); // a cut label keeps its text as tooltip
    if (auto *clamped = root->findChild<ClampedText *>(objectName))
        return clamped->text();
    if (auto *animated = root->findChild<AnimatedStatusText *>(objectName))
        return animated->text();
    return QString();
}

} // namespace

TEST(ToolCallsSummary, TextsForRunningFinishedAndFailedTurns) {
    const ToolCallEntry create = toolCall("mcp__zorvline__create_note", CallState::ok);
    const ToolCallEntry search = toolCall("mcp__zorvline__search_notes", CallState::ok);
    const ToolCallEntry running = toolCall("Bash", CallState::running);
    const ToolCallEntry failedWithText = toolCall("Read", CallState::failed, "{}", "x", "文件不存在");
    const ToolCallEntry failedBare = toolCall("Read", CallState::failed);
    struct Case {
        QList<ToolCallEntry> entries;
        const char *text;
    };
    // A running call decides the text first, and the number then covers all calls: two done and
    // one running give 3. For finished turns a repeated tool is named once, and after two names
    // the rest become "等". Failures next to successes are only counted. A single failure on its
    // own shows its error, or the tool's name if it has none, and several give just their number.
    const std::vector<Case> cases = {
        {{}, "处理完成"},
        {{running}, "正在执行操作..."},
        {{create, search, running}, "正在执行 3 个操作..."},
        {{create}, "已完成操作：创建笔记"},
        {{create, create, search}, "已完成 创建笔记和搜索笔记"},
        {{create, search, toolCall("Read", CallState::ok), toolCall("Glob", CallState::ok)}, "已完成 创建笔记、搜索笔记等"},
        {{create, failedWithText, failedBare}, "已完成 创建笔记，2 个操作失败"},
        {{failedWithText}, "操作失败：文件不存在"},
        {{failedBare}, "操作失败：读取文件"},
        {{failedWithText, failedBare}, "操作失败：2 个操作未成功"},
        {{toolCall("Read", CallState::processingWithResult)}, "正在执行操作..."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolCallsSummary::generate(c.entries), mvText(c.text)) << c.text;
}

TEST(ToolCallTimelineItem, TitlesArgumentsAndResults) {
    // Arguments are added in a fixed order, not as written: for the update the id comes before the
    // title although the JSON has it second, and a null id is skipped. The Bash command is cut
    // after 50 characters ("echo " and 45 digits), the Read path after 20. Arguments that are not
    // JSON leave the bare tool name, and a tool without a known name shows its raw name alone.
    struct TitleCase {
        const char *function;
        const char *arguments;
        const char *title;
    } titles[] = {
        {"Bash", R"({"command":"ls -la"})", "执行命令: ls -la"},
        {"Bash", R"({"command":"echo 0123456789012345678901234567890123456789012345678901234567890"})",
         "执行命令: echo 012345678901234567890123456789012345678901234..."},
        {"Read", R"({"path":"/home/用户/文档/项目/很长的文件名称报告.md"})", "读取文件: /home/用户/文档/项目/很长的文件..."},
        {"mcp__zorvline__update_task", R"({"title":"周报","id":"t-1"})", "更新任务: t-1, 周报"},
        {"mcp__zorvline__update_task", R"({"id":null,"title":"周报"})", "更新任务: 周报"},
        {"Grep", R"({"pattern":"TODO","path":"src"})", "搜索内容: TODO, src"},
        {"Read", "not json", "读取文件"},
        {"Read", "", "读取文件"},
        {"mcp__zorvline__get_task", R"({"id":42})", "获取任务: 42"},
        {"unknown_tool", R"({"id":1})", "unknown_tool"},
    };
    for (const TitleCase &c : titles)
        EXPECT_EQ(ToolCallTimelineItem::title(toolCall(c.function, CallState::ok, c.arguments)), mvText(c.title))
            << c.function << " " << c.arguments;

    // The icon is chosen from lower-case words found in the name, so "mcp__zorvline__search_notes"
    // matches by its middle part. Case counts: "grep" and "bash" have icons of their own, while
    // "Grep" and "Bash" fall back to the wrench, as does an empty name.
    struct IconCase {
        const char *function;
        const char *icon;
    } icons[] = {{"read_file", "scroll-text"}, {"mcp__zorvline__search_notes", "search"}, {"Grep", "wrench"},
                 {"grep", "search"},          {"update_task", "edit"},                   {"web_fetch", "network"},
                 {"Bash", "wrench"},          {"bash", "terminal"},                      {"", "wrench"}};
    for (const IconCase &c : icons)
        EXPECT_EQ(ToolCallTimelineItem::functionIcon(mvText(c.function)), mvText(c.icon)) << c.function;

    // Long arguments get a summary, never for Bash; not JSON: the first 100 characters.
    const QString longJson = QStringLiteral(R"({"title":"%1","content":null,"tags":["a","b"],"fourth":1})").arg(QString(60, u'题'));
    const ToolCallEntry noteCall = toolCall("mcp__zorvline__create_note", CallState::ok, longJson.toUtf8().constData());
    EXPECT_TRUE(ToolCallTimelineItem::showsArgumentSummary(noteCall));
    // At most three fields are listed, in the order they were written, so "fourth" is left out.
    // The title of 60 characters is cut to 30, null is written out, and an array appears as
    // compact JSON.
    EXPECT_EQ(ToolCallTimelineItem::argumentSummary(longJson),
              QStringLiteral("title: ") + QString(30, u'题') + QStringLiteral("..., content: null, tags: [\"a\",\"b\"]"));
    // Well over the length that matters, so only the tool's name can explain why there is no
    // summary. The row's title already shows the start of the command.
    const QString longCommand = QStringLiteral(R"({"command":"%1"})").arg(QString(120, u'x'));
    EXPECT_FALSE(ToolCallTimelineItem::showsArgumentSummary(toolCall("Bash", CallState::ok, longCommand.toUtf8().constData())));
    const QString notJson = QString(150, u'参');
    EXPECT_EQ(ToolCallTimelineItem::argumentSummary(notJson), QString(100, u'参') + QStringLiteral("..."));

    // An empty optional in text means that there is no result text at all, which is different from
    // an empty string.
    struct ResultCase {
        CallState state;
        const char *result;
        const char *error;
        std::optional<const char *> text;
    } results[] = {
        {CallState::ok, R"({"id":"n-9","count":3})", nullptr, "ID: n-9"},
        {CallState::ok, R"({"count":3})", nullptr, "找到 3 条结果"},
        {CallState::ok, R"({"total":12})", nullptr, "共 12 条"},
        {CallState::ok, R"({"success":false})", nullptr, "操作失败"},
        {CallState::ok, R"({"success":true})", nullptr, "操作成功"},
        {CallState::ok, R"({"success":"yes"})", nullptr, R"({"success":"yes"})"},
        {CallState::ok, "[1,2]", nullptr, "[1,2]"},
        {CallState::failed, "boom", "权限被拒绝", "权限被拒绝"},
        {CallState::failed, "boom", nullptr, "执行失败"},
        {CallState::running, "", nullptr, std::nullopt},
        {CallState::processingWithResult, "{}", nullptr, std::nullopt},
    };
    // The id wins over a count in the same result. Success is read only from a real boolean, so
    // "yes" falls through to the raw text, as an array does. A failed call shows its error and
    // never the result "boom", and a call that is not finished gives nothing even when it has a
    // result.
    for (const ResultCase &c : results) {
        const std::optional<QString> got = ToolCallTimelineItem::resultText(toolCall("x", c.state, "{}", c.result, c.error));
        EXPECT_EQ(got, c.text ? std::optional(mvText(*c.text)) : std::nullopt) << c.result;
    }
    // Raw text is cut as well: 130 characters become the first 100 and three dots.
    EXPECT_EQ(ToolCallTimelineItem::resultText(toolCall("x", CallState::ok, "{}", QString(130, u'果').toUtf8().constData())),
              QString(100, u'果') + QStringLiteral("..."));
}

TEST(ToolCallTimelineItem, RowsShowStateBadgeResultAndOpenTheDetails) {
    struct Case {
        ToolCallEntry entry;
        const char *badge;
        const char *icon;
        bool resultLine;
        const char *resultIcon;
    };
    // Badge and icons follow the state of the call, not what its result says: the second call
    // returned success false, yet its row has the success badge and the check icon.
    const std::vector<Case> cases = {
        {toolCall("Bash", CallState::running, R"({"command":"make"})"), "执行中", "loader-circle", false, nullptr},
        {toolCall("x", CallState::ok, "{}", R"({"success":false})"), "成功", "circle-check", true, "circle-check"},
        {toolCall("x", CallState::failed, "{}", "e", "坏了"), "失败", "triangle-alert", true, "triangle-alert"},
    };
    std::optional<QString> opened;
    // openDetail gives a reference to one handler shared by all rows, so the current one is copied
    // and put back after the loop. Use EXPECT and not ASSERT in between: an ASSERT returns at once
    // and would leave a handler that refers to the dead local opened.
    const auto previous = ToolCallTimelineItem::openDetail();
    ToolCallTimelineItem::openDetail() = [&](QWidget *, const ToolCallEntry &e) { opened = e.callMessage().id; };
    for (const Case &c : cases) {
        ToolCallTimelineItem row(c.entry, false);
        row.resize(360, row.sizeHint().height());
        row.show();
        EXPECT_EQ(widgetText(&row, "toolCallBadge"), mvText(c.badge));
        EXPECT_EQ(row.findChild<LucideIcon *>(QStringLiteral("toolCallStateIcon"))->name(), mvText(c.icon));
        auto *resultIcon = row.findChild<LucideIcon *>(QStringLiteral("toolCallResultIcon"));
        EXPECT_EQ(resultIcon != nullptr, c.resultLine);
        if (resultIcon) {
            EXPECT_EQ(resultIcon->name(), mvText(c.resultIcon));
        }
        QTest::mouseClick(row.card(), Qt::LeftButton, {}, row.card()->rect().center());
        // opened is not cleared between rows. As every call has its own id, a value left from the
        // row before would still fail here.
        EXPECT_EQ(opened, c.entry.callMessage().id);
    }
    ToolCallTimelineItem::openDetail() = previous;

    // The connecting bar is painted below the circle unless the row is the last.
    for (bool last : {false, true}) {
        ToolCallTimelineItem row(toolCall("Read", CallState::ok), last);
        // Much taller than the content needs, which leaves a stretch below the circle where the
        // bar can be seen.
        row.resize(360, 140);
        const QImage image = row.grab().toImage();
        const QWidget *circle = row.findChild<QWidget *>(QStringLiteral("toolCallCircle"));
        // The probe lies in line with the circle's centre, three pixels above the bottom edge.
        // There only the bar can differ from the plain window colour.
        const QPoint under(circle->geometry().center().x(), row.height() - 3);
        const QColor background = row.palette().color(QPalette::Window);
        // One check covers both cases: the pixel must differ from the background exactly when the
        // row is not the last.
        EXPECT_EQ(image.pixelColor(under) != background, !last) << last;
    }
}

TEST(ToolCallsPanel, HeaderEntryAndPreviewTexts) {
    const ToolCallEntry ok = toolCall("mcp__zorvline__create_note", CallState::ok, "{}", R"({"title":"周报"})");
    const ToolCallEntry bad = toolCall("Read", CallState::failed, "{}", "e", "读不到");
    const ToolCallEntry running = toolCall("mcp__zorvline__search_notes", CallState::running);
    const ToolCallEntry docSearch = toolCall("mcp__zorvline__search_docs", CallState::ok, "{}", R"({"count":2})");
    // The two texts differ on purpose of the cases: the header counts a failed call as done, while
    // the compact entry names the failures. A running call overrides both, with the number
    // covering all calls. The errors appear in the entry's text when there are no calls.
    struct Case {
        QList<ToolCallEntry> entries;
        QList<ChatMessage> errors;
        const char *header;
        const char *entry;
    };
    const std::vector<Case> cases = {
        {{ok}, {}, "已完成1个操作", "已完成1个操作"},
        {{bad}, {}, "已完成1个操作", "操作失败1个"},
        {{ok, bad, running}, {}, "正在处理 (3 个操作)...", "正在执行 3 个操作"},
        {{running}, {}, "正在处理...", "正在执行操作"},
        {{bad, bad}, {}, "已完成2个操作", "操作失败2个"},
        {{ok, bad}, {}, "已完成2个操作", "已完成2个操作，1个失败"},
        {{}, {toolError("a"), toolError("b")}, "已完成0个操作", "2 个执行错误"},
        {{}, {toolError("a")}, "已完成0个操作", "执行错误"},
        {{toolCall("Read", CallState::processingWithResult)}, {}, "正在处理...", "正在执行操作"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToolCallsPanel::_getHeaderText(c.entries), mvText(c.header)) << c.entry;
        EXPECT_EQ(ToolCallsPanel::_getMobileEntryText(c.entries, c.errors), mvText(c.entry)) << c.entry;
    }
    // Five finished calls, one a document search: the last three of the other four.
    const QList<ToolCallEntry> five = {
        toolCall("Read", CallState::ok, "{}", "a"), toolCall("Glob", CallState::ok, "{}", "b"), docSearch,
        toolCall("Grep", CallState::ok, "{}", "c"), toolCall("mcp__zorvline__create_note", CallState::ok, "{}", R"({"title":"周报"})")};
    const ToolCallsPanel::Preview preview = ToolCallsPanel::_previewOf(five);
    // The document search at index 2 is left out, so the results are those of the last three of
    // the remaining calls, oldest first.
    EXPECT_EQ(preview.results, (QStringList{five[1].resultSummary(), five[3].resultSummary(), five[4].resultSummary()}));
    // The number is that of all four eligible calls, not of the one that is hidden.
    EXPECT_EQ(preview.more, std::optional(mvText("...等 4 个结果")));
    EXPECT_FALSE(preview.waiting);
    // The header does count the document search, so it says five where the preview says four.
    EXPECT_EQ(ToolCallsPanel::_getHeaderText(five), mvText("已完成5个操作"));
    // A single running call is named even beside finished ones; from two on, only their number is
    // given.
    EXPECT_EQ(ToolCallsPanel::_previewOf({ok, running}).waiting, std::optional(mvText("正在搜索笔记...")));
    EXPECT_EQ(ToolCallsPanel::_previewOf({running, running}).waiting, std::optional(mvText("正在执行 2 个操作...")));
    // The accepted names have "search_doc" at the start or right after a double underscore,
    // whatever the prefix. Upper case does not match, and neither does the same word in another
    // order.
    for (const char *name : {"search_docs", "search_doc_content", "x__search_docs", "x__search_doc_content",
                             "mcp__a__search_doc_titles", "search_doc_tree"})
        EXPECT_TRUE(ToolCallsPanel::_isDocumentSearchCall(toolCall(name, CallState::ok))) << name;
    for (const char *name : {"search_notes", "docs_search", "Search_docs"})
        EXPECT_FALSE(ToolCallsPanel::_isDocumentSearchCall(toolCall(name, CallState::ok))) << name;
}

TEST(ToolCallsPanel, FormsByInputsAndTheInlinePanelExpands) {
    const ToolCallEntry ok = toolCall("mcp__zorvline__create_note", CallState::ok);
    const ToolCallEntry running = toolCall("mcp__zorvline__search_notes", CallState::running);
    {
        // The two flags are first the compact form, then whether the reply is still running;
        // setInputs takes them in the same order. With neither calls nor errors the panel also
        // limits its maximum size to zero, so that it leaves no gap in a layout.
        ToolCallsPanel nothing({}, {}, true, false);
        EXPECT_EQ(nothing.sizeHint(), QSize(0, 0));
        EXPECT_EQ(nothing.maximumSize(), QSize(0, 0));
    }
    {
        ToolCallsPanel errorsOnly({}, {toolError("第一个错误"), toolError("第二个错误")}, false, false);
        EXPECT_NE(errorsOnly.findChild<QWidget *>(QStringLiteral("toolCallErrors")), nullptr);
        // Errors without calls get their box but no header, as there is nothing to expand.
        EXPECT_EQ(errorsOnly.findChild<QWidget *>(QStringLiteral("toolCallsHeader")), nullptr);
        EXPECT_EQ(errorsOnly.findChildren<QLabel *>(QStringLiteral("toolCallErrorText")).size(), 2);
    }
    {
        // Compact: plain text when nothing runs, the animated text while busy or pending.
        ToolCallsPanel still({ok}, {}, true, false);
        // The plain and the animated text share one object name, so the type given to findChild is
        // what tells them apart.
        EXPECT_NE(still.findChild<QLabel *>(QStringLiteral("toolCallsEntryText")), nullptr);
        ToolCallsPanel busy({ok}, {}, true, true);
        EXPECT_NE(busy.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText")), nullptr);
        // The reply flag is false here: a running call alone is enough for the animated text.
        ToolCallsPanel pending({ok, running}, {}, true, false);
        auto *text = pending.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), mvText("正在执行 2 个操作"));
    }
    ToolCallsPanel panel({ok, running}, {toolError("出错了")}, false, false);
    panel.resize(420, 300);
    panel.show();
    EXPECT_FALSE(panel.isExpanded());
    EXPECT_EQ(widgetText(&panel, "toolCallsHeaderText"), mvText("正在处理 (2 个操作)..."));
    // Counts only the call that succeeded; the running one is in neither badge, and a count of
    // zero has no badge at all.
    EXPECT_EQ(widgetText(&panel, "toolCallsSuccessBadge"), mvText("✓ 1"));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("toolCallsFailureBadge")), nullptr);
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallsProgress")), nullptr);
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallsPreview")), nullptr);
    EXPECT_EQ(widgetText(&panel, "toolCallsPreviewWaiting"), mvText("正在搜索笔记..."));
    QWidget *header = panel.findChild<QWidget *>(QStringLiteral("toolCallsHeader"));
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    // The state flips and the preview goes away with the click itself, while the height follows in
    // an animation. That is why only the animation is waited for.
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsPreview")), nullptr);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return panel.expandAnimation()->state() == QAbstractAnimation::Stopped;
    }));
    EXPECT_DOUBLE_EQ(panel.expandAnimation()->currentValue().toDouble(), 1.0);
    const QList<ToolCallTimelineItem *> items = panel.findChildren<ToolCallTimelineItem *>();
    ASSERT_EQ(items.size(), 2);
    // Only the last row may report itself as last, since that is what stops the connecting bar.
    EXPECT_FALSE(items[0]->isLast());
    EXPECT_TRUE(items[1]->isLast());
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallErrors")), nullptr);
    // New inputs keep the panel open.
    panel.setInputs({ok, toolCall("mcp__zorvline__search_notes", CallState::ok)}, {}, false, false);
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(widgetText(&panel, "toolCallsHeaderText"), mvText("已完成2个操作"));
    // The header is looked up again instead of reusing the earlier pointer, so this step does not
    // depend on the header surviving setInputs.
    QTest::mouseClick(panel.findChild<QWidget *>(QStringLiteral("toolCallsHeader")), Qt::LeftButton);
    EXPECT_FALSE(panel.isExpanded());
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return panel.expandAnimation()->state() == QAbstractAnimation::Stopped;
    }));
    // Collapsing ends at 0, where expanding ended at 1.
    EXPECT_DOUBLE_EQ(panel.expandAnimation()->currentValue().toDouble(), 0.0);
}

TEST(ToolCallsPanel, TheCompactEntryOpensTheSheetWithTheTimeline) {
    QWidget window;
    window.resize(480, 800);
    // The window is the parent and owns the panel. It is also where the sheet is looked for after
    // the tap.
    auto *panel = new ToolCallsPanel({toolCall("Read", CallState::ok), toolCall("Bash", CallState::running)},
                                     {toolError("超时")}, true, false, &window);
    panel->setGeometry(10, 10, 300, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget *entry = panel->findChild<QWidget *>(QStringLiteral("toolCallsEntry"));
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    BottomSheetHost *host = nullptr;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return (host = window.findChild<BottomSheetHost *>()) != nullptr; }));
    // The sheet takes 68 percent of the window's height, here 544 of 800 pixels, with two pixels
    // allowed for rounding.
    EXPECT_NEAR(host->panel()->height(), 800 * 0.68, 2);
    EXPECT_EQ(widgetText(host, "toolCallsSheetEntryText"), mvText("正在执行 2 个操作"));
    const QList<ToolCallTimelineItem *> items = host->findChildren<ToolCallTimelineItem *>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items.back()->isLast());
    // The sheet lists the errors even though its heading speaks only of the running calls.
    EXPECT_NE(host->findChild<QWidget *>(QStringLiteral("toolCallErrors")), nullptr);
    auto *close = host->findChild<QPushButton *>(QStringLiteral("sheetClose"));
    EXPECT_EQ(close->toolTip(), mvText("关闭"));
    QTest::mouseClick(close, Qt::LeftButton);
    // The host has to be gone from the window, not just hidden. It does not vanish with the click,
    // so the test waits for it.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return window.findChild<BottomSheetHost *>() == nullptr; }));

    // Built without a parent, so the caller has to delete it. Without calls and errors the sheet
    // shows its placeholder text.
    QWidget *empty = buildToolCallsSheet({}, {}, QString());
    EXPECT_EQ(widgetText(empty, "toolCallsSheetEmpty"), mvText("暂无工具调用"));
    delete empty;
}

namespace {

// The same call with its result arrived.
ToolCallEntry toolCallFinished(const ToolCallEntry &pending, const char *result, bool failed = false) {
    // Reuses the call message itself, so the id stays the same and the panel can see a known call
    // that moved on. A fresh toolCall would be a new call with a new row. The pending entry must
    // have a function name, since it is dereferenced below.
    const ChatMessage &call = pending.callMessage();
    const std::optional<QString> error = failed ? std::optional(mvText("失败了")) : std::nullopt;
    return ToolCallEntry(call, ChatMessage::functionResultMessage(*call.functionName, mvText(result), error,
                                                                  call.id + QStringLiteral("r"), failed));
}

// Layout requests for all widgets are delivered first, then the remaining events, and only then is
// the picture taken. Without this, a panel that was just updated would be drawn with its old
// geometry.
QImage toolPanelShot(ToolCallsPanel &panel) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return panel.grab().toImage();
}

} // namespace

// A streamed turn updates the panel it has: a status change keeps every row, header and entry
// view, and a change of count keeps the rows of the calls that stay.
TEST(ToolCallsPanel, StatusChangesUpdateTheViewsInPlace) {
    zorv::test::AnimationClockGuard clock;
    const ToolCallEntry read = toolCall("Read", CallState::ok, R"({"path":"a.md"})", "内容");
    const ToolCallEntry search = toolCall("mcp__zorvline__search_notes", CallState::running, R"({"query":"周报"})");
    const ToolCallEntry bash = toolCall("Bash", CallState::running, R"({"command":"make"})");
    ToolCallsPanel panel({read, search}, {}, false, true);
    panel.resize(420, 300);
    panel.show();
    panel._toggleExpanded();
    // The frame, the rows and the title are kept as addresses. The checks that follow compare them
    // to tell an update in place from a rebuild that merely looks the same.
    QWidget *frame = panel.findChild<QWidget *>(QStringLiteral("toolCallsInline"));
    const QList<ToolCallTimelineItem *> rows = panel.findChildren<ToolCallTimelineItem *>();
    ASSERT_EQ(rows.size(), 2);
    QWidget *title = rows[1]->findChild<QWidget *>(QStringLiteral("toolCallTitle"));
    EXPECT_EQ(widgetText(rows[1], "toolCallBadge"), mvText("执行中"));
    EXPECT_EQ(rows[1]->findChild<LucideIcon *>(QStringLiteral("toolCallResultIcon")), nullptr);

    // The search finishes: the same rows, the second one now with its badge and result.
    panel.setInputs({read, toolCallFinished(search, R"({"count":3})")}, {}, false, true);
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsInline")), frame);
    // Comparing the lists checks the same widgets in the same order, not just an equal number.
    EXPECT_EQ(panel.findChildren<ToolCallTimelineItem *>(), rows);
    EXPECT_EQ(rows[1]->findChild<QWidget *>(QStringLiteral("toolCallTitle")), title) << "the title did not change";
    EXPECT_EQ(widgetText(rows[1], "toolCallBadge"), mvText("成功"));
    EXPECT_EQ(rows[1]->findChild<LucideIcon *>(QStringLiteral("toolCallStateIcon"))->name(), mvText("circle-check"));
    EXPECT_EQ(widgetText(rows[1], "toolCallResult"), mvText("找到 3 条结果"));
    EXPECT_EQ(widgetText(&panel, "toolCallsHeaderText"), mvText("已完成2个操作"));
    EXPECT_EQ(widgetText(&panel, "toolCallsSuccessBadge"), mvText("✓ 2"));
    // The reply flag is still true, yet the progress is gone and the header says done: both follow
    // the calls alone.
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsProgress")), nullptr);

    // A third call: the two rows stay, a row is added at the end and only it is the last.
    panel.setInputs({read, toolCallFinished(search, R"({"count":3})"), bash}, {toolError("超时")}, false, true);
    const QList<ToolCallTimelineItem *> three = panel.findChildren<ToolCallTimelineItem *>();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three.mid(0, 2), rows);
    EXPECT_EQ(three[2]->entry().callMessage().id, bash.callMessage().id);
    // The second row was the last until now and has to give that up, otherwise its bar would end
    // before the new row.
    EXPECT_EQ((std::vector{three[0]->isLast(), three[1]->isLast(), three[2]->isLast()}), (std::vector{false, false, true}));
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallsProgress")), nullptr);
    QWidget *errors = panel.findChild<QWidget *>(QStringLiteral("toolCallErrors"));
    ASSERT_NE(errors, nullptr);
    // The row order in the column is the calls' order, the errors below them.
    auto *column = panel.findChild<QWidget *>(QStringLiteral("toolCallsBody"));
    EXPECT_LT(three[1]->geometry().top(), three[2]->geometry().top());
    // The error box may sit deeper than the rows, so its top is mapped to the body's coordinates.
    // mapTo requires the body to be one of its ancestors.
    EXPECT_LT(three[2]->geometry().top(), errors->mapTo(column, QPoint(0, 0)).y());

    // The Bash call fails: its row shows it, the unchanged errors keep their box. Then the list
    // drops that call and the errors: its row goes away and the second row is the last again.
    panel.setInputs({read, toolCallFinished(search, R"({"count":3})"), toolCallFinished(bash, "x", true)},
                    {toolError("超时")}, false, false);
    EXPECT_EQ(panel.findChildren<ToolCallTimelineItem *>(), three);
    EXPECT_EQ(widgetText(three[2], "toolCallBadge"), mvText("失败"));
    EXPECT_EQ(widgetText(&panel, "toolCallsFailureBadge"), mvText("✗ 1"));
    // The error was built a second time from the same text; the box stays because the content is
    // equal, not because it is the same object.
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallErrors")), errors);
    panel.setInputs({read, toolCallFinished(search, R"({"count":3})")}, {}, false, false);
    // The dropped row must have left the widget tree when setInputs returns, as findChildren would
    // still list a row that only waits for deletion. three[2] may not be used after this.
    EXPECT_EQ(panel.findChildren<ToolCallTimelineItem *>(), rows);
    // The second row turns into the last one again, without being rebuilt.
    EXPECT_TRUE(rows[1]->isLast());
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallErrors")), nullptr);
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("toolCallsFailureBadge")), nullptr);
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsInline")), frame);
}

TEST(ToolCallsPanel, ThePreviewAndTheCompactEntryFollowTheStatusesInPlace) {
    zorv::test::AnimationClockGuard clock;
    const ToolCallEntry search = toolCall("mcp__zorvline__search_notes", CallState::running);
    {
        ToolCallsPanel panel({search}, {}, false, true);
        panel.resize(420, 200);
        panel.show();
        QWidget *header = panel.findChild<QWidget *>(QStringLiteral("toolCallsHeader"));
        EXPECT_EQ(widgetText(&panel, "toolCallsPreviewWaiting"), mvText("正在搜索笔记..."));
        const ToolCallEntry found = toolCallFinished(search, R"({"count":3})");
        panel.setInputs({found}, {}, false, true);
        EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsHeader")), header);
        // With nothing left to wait for, the line is removed and not just emptied.
        EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsPreviewWaiting")), nullptr);
        EXPECT_EQ(widgetText(&panel, "toolCallsPreviewLine"), found.resultSummary());
        // Gives the comparison above its meaning: widgetText returns an empty string for a missing
        // line, which would equal an empty summary.
        EXPECT_FALSE(found.resultSummary().isEmpty());
    }
    ToolCallsPanel panel({search, toolCall("Read", CallState::ok)}, {}, true, false);
    panel.resize(300, 40);
    panel.show();
    QWidget *entry = panel.findChild<QWidget *>(QStringLiteral("toolCallsEntry"));
    auto *animated = panel.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText"));
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->text(), mvText("正在执行 2 个操作"));
    // The call finishes: the same entry, now with the still text.
    const QList<ToolCallEntry> done = {toolCallFinished(search, "{}"), toolCall("Read", CallState::ok)};
    panel.setInputs(done, {}, true, false);
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsEntry")), entry);
    // The entry stays, but the text inside it is exchanged: the animated widget gives way to a
    // plain label under the same name.
    EXPECT_EQ(panel.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText")), nullptr);
    EXPECT_EQ(widgetText(&panel, "toolCallsEntryText"), mvText("已完成2个操作"));
    // While the reply runs on, the text sweeps again; a new count changes its text only.
    panel.setInputs(done, {}, true, true);
    animated = panel.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText"));
    ASSERT_NE(animated, nullptr);
    panel.setInputs({done[0], done[1], toolCall("Read", CallState::failed, "{}", "e", "坏了")}, {}, true, true);
    EXPECT_EQ(panel.findChild<AnimatedStatusText *>(QStringLiteral("toolCallsEntryText")), animated);
    // The 3 includes the failed call, which is then named separately.
    EXPECT_EQ(animated->text(), mvText("已完成3个操作，1个失败"));
    // Another form is built anew.
    panel.setInputs(done, {}, false, false);
    EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("toolCallsEntry")), nullptr);
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallsHeader")), nullptr);
}

// Updated in place, a panel looks exactly as one built from its last inputs, in both forms,
// collapsed and expanded, and after a change of theme.
TEST(ToolCallsPanel, AnUpdatedPanelLooksAsOneBuiltFromItsInputs) {
    zorv::test::AnimationClockGuard clock;
    const ToolCallEntry read = toolCall("Read", CallState::running, R"({"path":"a.md"})");
    const ToolCallEntry create = toolCall("mcp__zorvline__create_note", CallState::running, R"({"title":"周报"})");
    // Each step is the full list at that moment: a call runs, finishes, a second one joins it, and
    // that one fails. Together they take the updated panel through changed rows, an added row and
    // both badges.
    const QList<QList<ToolCallEntry>> steps = {
        {read},
        {toolCallFinished(read, "内容")},
        {toolCallFinished(read, "内容"), create},
        {toolCallFinished(read, "内容"), toolCallFinished(create, R"({"id":"n1"})", true)},
    };
    for (bool compact : {false, true})
        for (bool expanded : {false, true}) {
            // Only the inline form expands in place; a tap on the compact one opens the sheet.
            if (compact && expanded)
                continue;
            SCOPED_TRACE(compact ? "compact" : expanded ? "expanded" : "collapsed");
            ToolCallsPanel updated(steps[0], {}, compact, true);
            updated.resize(420, 320);
            updated.show();
            if (expanded) {
                updated._toggleExpanded();
                // Jumps to the end of the animation, so that the picture does not catch a height
                // halfway. The panel built below gets the same jump.
                updated.expandAnimation()->setCurrentTime(ToolCallsPanel::kExpandMs);
            }
            // The error exists only in step 2 and must leave no trace in step 3. The reply flag is
            // true for steps 1 and 2 and false for step 3, so the last inputs are exactly those of
            // the panel built fresh.
            for (qsizetype i = 1; i < steps.size(); ++i)
                updated.setInputs(steps[i], i == 2 ? QList<ChatMessage>{toolError("超时")} : QList<ChatMessage>{}, compact,
                                  i + 1 < steps.size());
            ToolCallsPanel built(steps.back(), {}, compact, false);
            // The size has to match the updated panel's, as images of different sizes are never
            // equal.
            built.resize(420, 320);
            built.show();
            if (expanded) {
                built._toggleExpanded();
                built.expandAnimation()->setCurrentTime(ToolCallsPanel::kExpandMs);
            }
            EXPECT_EQ(toolPanelShot(updated), toolPanelShot(built));
        }
    // A change of theme builds the views again in the new colours.
    ToolCallsPanel panel({read}, {}, false, false);
    panel.resize(420, 200);
    panel.show();
    QWidget *frame = panel.findChild<QWidget *>(QStringLiteral("toolCallsInline"));
    // The theme changes after the panel was built and before its next inputs, so setInputs has to
    // notice that the existing views carry the old colours.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    panel.setInputs({toolCallFinished(read, "内容")}, {}, false, false);
    EXPECT_NE(panel.findChild<QWidget *>(QStringLiteral("toolCallsInline")), frame);
    // Built entirely under the dark theme, as the reference for the panel that changed over.
    ToolCallsPanel dark({toolCallFinished(read, "内容")}, {}, false, false);
    dark.resize(420, 200);
    dark.show();
    EXPECT_EQ(toolPanelShot(panel), toolPanelShot(dark));
    // The theme context is shared by the whole process, so light is set again for the tests that
    // follow. The checks since the change use EXPECT, which does not return early and skip this
    // line.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
}
