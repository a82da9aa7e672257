/*
 * Builds a debug page that shows the AI chat widgets with made-up data. rebuild() creates the
 * whole tree: the scene name picks the left column, while the right one is the same for each
 * scene. When the page is shown, showEvent() notes which popups are already open, and a zero timer
 * then lets openScene() open the scene's own popup. Hiding or destroying the page closes whatever
 * was not noted. A theme change runs rebuild() again, and the bubbles share one static controller
 * that outlives the page.
 */
#include "widgets/ai/ai_messages_debug_page.h"

#include "route/route_table.h"
#include "route/routes.h"
#include "service/ai/ai_logger.h"
#include "theme/theme_service.h"
#include "widgets/ai/chat_message_bubble/bubble_styles.h"
#include "widgets/ai/chat_message_bubble/bubble_text_content.h"
#include "widgets/ai/chat_message_bubble/card_parts.h"
#include "widgets/ai/chat_message_bubble/chat_bubble_controller.h"
#include "widgets/ai/chat_message_bubble/chat_message_bubble.h"
#include "widgets/ai/chat_summary_card/summary_cards.h"
#include "widgets/ai/permission_detail_sheet/detail_sheet_parts.h"
#include "widgets/ai/shared/item_status_config.h"
#include "widgets/ai/shared/markdown_content_viewer.h"
#include "widgets/ai/shared/status_animations.h"
#include "widgets/ai/shared/task_item_widget.h"
#include "widgets/ai/shared/token_usage_badge.h"
#include "widgets/debug/debug_brightness.h"
#include "widgets/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_ui/popup_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace zorv {

using namespace card_parts;

namespace {

// The page's conversation controller: keeps viewers, prints what would be sent.
class DebugBubbleController : public ChatBubbleController {
public:
    // Logs the first 40 characters and finishes without suspending, so a caller that awaits it
    // goes straight on.
    QCoro::Task<> sendMessage(QString text) override {
        AILogger::debug(QStringLiteral("debug send: ") + text.left(40));
        co_return;
    }
    // Calls the factory only for a key it has not seen; later requests get the same shared viewer.
    // Because the cache outlives the widgets, bubbles made by a later rebuild() that ask with the
    // same key find the earlier viewer.
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override {
        auto it = _cache.find(key);
        if (it == _cache.end())
            it = _cache.emplace(key, create()).first;
        return it->second;
    }
    // Lookup only: an unknown key gives null and creates nothing.
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override {
        auto it = _cache.find(key);
        return it == _cache.end() ? nullptr : it->second;
    }
    ChatDecisionController *decisions() override { return nullptr; }

private:
    // Nothing here removes entries, so a viewer lives as long as the static controller.
    std::map<QString, std::shared_ptr<MarkdownViewerController>> _cache;
};

// Created on first use and kept until the program ends, so the raw pointer handed to the bubbles
// stays valid after any one page is gone.
DebugBubbleController &debugBubbleController() {
    static DebugBubbleController controller;
    return controller;
}

ChatMessage debugMessage(const char *id, ChatMessageRole role, ChatMessageType type, const QString &content,
                         int minutesAgo) {
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.role = role;
    m.type = type;
    m.content = content;
    // Times are relative to the moment of the call: 12 minutes ago becomes -720 seconds. Two calls
    // of conversation() therefore give slightly different times.
    m.createdAt = Moment::now().addSeconds(-60LL * minutesAgo);
    return m;
}

// The presence of a result decides the state. Without one, the call is marked as processing and
// stands alone, and isError and error go unused. With one, it is paired with a result message
// whose id is the call's id plus "-r", such as "t1-r".
ToolCallEntry debugCall(const char *id, const char *function, const char *arguments, std::optional<QString> result,
                        bool isError, std::optional<QString> error = std::nullopt) {
    ChatMessage call = debugMessage(id, ChatMessageRole::assistant, ChatMessageType::functionCall, QString(), 3);
    call.functionName = QString::fromLatin1(function);
    call.functionArguments = QString::fromUtf8(arguments);
    call.metadata = Json::object({{"toolCallId", id}});
    if (!result) {
        call.processingStatus = MessageProcessingStatus::processing;
        return ToolCallEntry(call);
    }
    ChatMessage r = ChatMessage::functionResultMessage(QString::fromLatin1(function), *result, error,
                                                       QString::fromLatin1(id) + QStringLiteral("-r"), isError);
    return ToolCallEntry(call, r);
}

// The layout makes the returned widget the parent of the content, so the caller has only the
// wrapper left to place.
QWidget *debugSection(const QString &title, QWidget *content) {
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    column->addWidget(label(title, {12, 600, schemeColor(schemeOf(nullptr).onSurfaceVariant)}));
    column->addWidget(content);
    return wrap;
}

// An unset slot and a slot that returns null end the same way, with a log line and a label, so the
// caller gets a widget in each case and can add it without a check.
QWidget *debugSlotOrLine(const std::function<QWidget *(QWidget *)> &slot, const QString &what, QWidget *parent) {
    if (slot)
        if (QWidget *w = slot(parent))
            return w;
    AILogger::debug(QStringLiteral("[AiMessagesDebugPage] ") + what + QStringLiteral(" 未注册"));
    return label(what + QStringLiteral("（未注册）"), {12, 400, schemeColor(schemeOf(parent).onSurfaceVariant)});
}

} // namespace

QString AiMessagesSample::markdownReply() {
    return QStringLiteral(
        "## 本周工作整理\n\n"
        "我已经查看了你的笔记和任务，下面是**本周重点**：\n\n"
        "| 项目 | 状态 | 负责人 |\n|---|---|---|\n| 知识库迁移 | 进行中 | 张三 |\n| 同步服务 | 已完成 | 李四 |\n\n"
        "- 完成了 `sync` 模块的重构\n- 整理了 3 篇会议纪要\n\n"
        "```cpp\nauto result = co_await service.sync(space);\n```\n\n"
        "> 提示：可以在笔记中查看详细内容。");
}

// Other code here relies on this order and these ids: rebuild() looks for "a1" and "a2" and takes
// the first two turns for the plain style, and openScene() reads index 1 as the Markdown reply.
// Check those places before inserting or renaming a turn. Each call builds the list anew.
QList<AiMessagesSample::Turn> AiMessagesSample::conversation() {
    QList<Turn> turns;
    turns.append({debugMessage("u1", ChatMessageRole::user, ChatMessageType::text,
                               QStringLiteral("帮我整理一下本周的工作，并创建相关笔记 📝"), 12),
                  {},
                  {}});
    Turn reply{debugMessage("a1", ChatMessageRole::assistant, ChatMessageType::text, markdownReply(), 11), {}, {}};
    // Two calls succeed and the third fails, carrying both a result text and an error text.
    reply.toolCalls = {
        debugCall("t1", "mcp__zorvline__search_notes", R"({"query":"会议纪要 本周"})", QStringLiteral(R"({"count":3})"), false),
        debugCall("t2", "mcp__zorvline__create_note", R"({"title":"本周工作整理","content":"..."})",
                  QStringLiteral(R"({"id":"note-42"})"), false),
        debugCall("t3", "Bash", R"({"command":"git log --since=1.week --oneline | wc -l"})", QStringLiteral("权限被拒绝"),
                  true, QStringLiteral("命令执行失败: 权限被拒绝")),
    };
    turns.append(reply);
    turns.append({debugMessage("u2", ChatMessageRole::user, ChatMessageType::text, QStringLiteral("再统计一下任务完成情况"), 6),
                  {},
                  {}});
    Turn running{debugMessage("a2", ChatMessageRole::assistant, ChatMessageType::text, QStringLiteral("处理中..."), 5), {}, {}};
    // The second call has no result, so debugCall() leaves it in the processing state.
    running.toolCalls = {
        debugCall("t4", "mcp__zorvline__search_tasks", R"({"query":"本周"})", QStringLiteral(R"({"total":12})"), false),
        debugCall("t5", "mcp__zorvline__get_task_statistics", R"({"range":"week"})", std::nullopt, false),
    };
    // This error belongs to the running turn, whereas "e2" below is a message of its own; the two
    // take different paths into the bubbles.
    running.errors = {debugMessage("e1", ChatMessageRole::assistant, ChatMessageType::error,
                                   QStringLiteral("第 1 次请求失败：连接超时，正在重试"), 5)};
    turns.append(running);
    turns.append({debugMessage("e2", ChatMessageRole::assistant, ChatMessageType::error,
                               QStringLiteral("请求失败: 模型服务暂时不可用 (503)"), 4),
                  {},
                  {}});
    // Whole sentences are added until the text has at least 420 UTF-16 units, so it ends on a full
    // stop and overshoots by less than one sentence.
    QString longText = QStringLiteral("这是一段很长的回复。");
    while (longText.size() < 420)
        longText += QStringLiteral("我们逐条分析了每个任务的进度、阻塞原因和下一步计划，并给出了调整建议。");
    turns.append({debugMessage("a3", ChatMessageRole::assistant, ChatMessageType::text, longText, 2), {}, {}});
    return turns;
}

// The paths are added to the route table and the builders are set for the same constants. A route
// without a parameter leaves that argument empty, and the constructor turns an empty scene into
// "conversation".
void AiMessagesDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    RouteTable::addExtraRoute(sceneRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new AiMessagesDebugPage(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new AiMessagesDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new AiMessagesDebugPage(state.pathParameters.value(QStringLiteral("brightness")),
                                       state.pathParameters.value(QStringLiteral("scene")));
    });
}

AiMessagesDebugPage::AiMessagesDebugPage(const QString &brightness, const QString &scene, QWidget *parent)
    : QWidget(parent), _scene(scene.isEmpty() ? QStringLiteral("conversation") : scene),
      _brightness(std::make_unique<DebugBrightness>(brightness)) {
    setObjectName(QStringLiteral("AiMessagesDebugPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first build is done before the theme signal is connected, so a theme change can only
    // replace a finished tree.
    rebuild();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &AiMessagesDebugPage::rebuild);
}

// Covers a page deleted while it is still shown: when QWidget's destructor hides it, this class's
// hideEvent() can no longer run.
AiMessagesDebugPage::~AiMessagesDebugPage() { closeScenePopups(); }

void AiMessagesDebugPage::rebuild() {
    // The old tree leaves the screen and the layout at once but is deleted only from the event
    // loop, since one of its widgets may still be handling the event that led here.
    if (_scroll) {
        _scroll->hide();
        _scroll->setParent(nullptr);
        _scroll->deleteLater();
    }
    const DesktopTheme &t = currentDesktopTheme();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CardColors::of(t).background);
    setPalette(pal);
    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aiMessagesContent"));
    content->setAutoFillBackground(true);
    content->setPalette(pal);
    auto *columns = new QHBoxLayout(content);
    columns->setContentsMargins(16, 8, 16, 16);
    columns->setSpacing(24);
    ChatBubbleController *controller = &debugBubbleController();

    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    // Just these two scenes replace the conversation. All other names, "token" included, take the
    // last branch, and "token" needs it because the badge it opens is created there.
    if (_scene == u"files") {
        left->addWidget(debugSection(QStringLiteral("文件卡片"), debugSlotOrLine(AiMessagesDebugSlots::fileCards, QStringLiteral("文件卡片"), content)));
    } else if (_scene == u"reader") {
        left->addWidget(debugSection(QStringLiteral("Markdown 阅读器"), debugSlotOrLine(AiMessagesDebugSlots::reader, QStringLiteral("阅读器"), content)));
    } else {
        for (const AiMessagesSample::Turn &turn : AiMessagesSample::conversation()) {
            ChatMessageBubbleInputs in;
            in.message = turn.message;
            in.controller = controller;
            in.toolCalls = turn.toolCalls;
            in.errors = turn.errors;
            in.employeeStyle = true;
            in.maxWidthFactor = 0.78;
            // Only the turn "a2" is shown as busy and streaming; the other bubbles appear
            // finished.
            in.isBusy = turn.message.id == u"a2";
            in.isStreamingMessage = in.isBusy;
            auto *bubble = new ChatMessageBubble(std::move(in));
            bubble->setObjectName(QStringLiteral("debugBubble-") + turn.message.id);
            left->addWidget(bubble);
            if (turn.message.id == u"a1") {
                pilot::TokenUsageRecord usage{1234, 567, 1801, 120};
                auto *badge = new TokenUsageBadge(usage);
                // openScene() finds the badge by this name, so the two strings must stay equal.
                badge->setObjectName(QStringLiteral("debugTokenBadge"));
                left->addWidget(badge, 0, Qt::AlignLeft);
            }
        }
        QList<SpecSummaryItem> specs = {{QStringLiteral("s1"), QStringLiteral("知识库迁移方案"), QStringLiteral("draft"), QStringLiteral("high")},
                                        {QStringLiteral("s2"), QStringLiteral("同步服务的错误处理与重试策略说明（很长的标题会被截断）"),
                                         QStringLiteral("in_progress"), QStringLiteral("low")},
                                        {QStringLiteral("s3"), QStringLiteral("接口文档"), QStringLiteral("completed"), QStringLiteral("medium")}};
        QList<TodoSummaryItem> todos = {{QStringLiteral("d1"), QStringLiteral("整理会议纪要"), QStringLiteral("pending"), {}},
                                        {QStringLiteral("d2"), QStringLiteral("修复同步冲突"), QStringLiteral("in_progress"), {}},
                                        {QStringLiteral("d3"), QStringLiteral("发布周报"), QStringLiteral("completed"), {}}};
        QList<GroupCreatedItem> groups = {{QStringLiteral("项目文档"), {}, {}}, {QStringLiteral("会议记录"), {}, {}}};
        // The callbacks outlive this function, so each takes its own copy of the logger.
        const auto log = [](const QString &what) { AILogger::debug(QStringLiteral("debug open: ") + what); };
        auto *cards = new QVBoxLayout;
        cards->setSpacing(8);
        cards->addWidget(new SpecSummaryCard(specs, [log](const SpecSummaryItem &i) { log(i.title); }));
        cards->addWidget(new TodoSummaryCard(todos, [log](const TodoSummaryItem &i) { log(i.title); }));
        cards->addWidget(new GroupCreatedCard(groups));
        // A maximum width can be set on a widget but not on a layout, hence the extra box. The
        // right column is wrapped for the same reason.
        auto *cardBox = new QWidget;
        cardBox->setMaximumWidth(420);
        cardBox->setLayout(cards);
        left->addWidget(debugSection(QStringLiteral("摘要卡片"), cardBox));
    }
    left->addStretch(1);
    columns->addLayout(left, 3);

    // The plain style, the status views, the task rows and the animations.
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The first two turns again, the user's request and the Markdown reply, this time without
    // their tool calls.
    for (const AiMessagesSample::Turn &turn : AiMessagesSample::conversation().mid(0, 2)) {
        ChatMessageBubbleInputs in;
        in.message = turn.message;
        in.controller = controller;
        in.employeeStyle = false;
        in.maxWidthFactor = 0.86;
        right->addWidget(new ChatMessageBubble(std::move(in)));
    }
    const ColorScheme s = schemeOf(content);
    auto *statuses = new QWidget;
    auto *statusRow = new QHBoxLayout(statuses);
    statusRow->setContentsMargins(0, 0, 0, 0);
    // Goes through the configured list, so a status added there shows up here without a change.
    for (const QString &status : ItemStatusConfig::statusList()) {
        statusRow->addWidget(buildStatusIcon(s, status, 18));
        statusRow->addWidget(buildStatusBadge(s, status));
    }
    statusRow->addStretch(1);
    right->addWidget(debugSection(QStringLiteral("状态"), statuses));
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    const TodoItemData items[] = {
        {QStringLiteral("i1"), QStringLiteral("整理本周会议纪要"), QStringLiteral("整理周一到周五的会议，\n按项目归类并**标注负责人**。"), QStringLiteral("in_progress")},
        {QStringLiteral("i2"), QStringLiteral("发布周报"), QString(), QStringLiteral("completed")},
        {QStringLiteral("i3"), QStringLiteral("修复同步冲突"), QStringLiteral("- 复现问题\n- 编写测试\n- 提交修复"), QStringLiteral("paused")},
    };
    // The same data goes to the desktop and the mobile row, so the two can be compared. The third
    // item is passed with the flag set, the others without it.
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[0], false, {}, {}, {}}));
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[1], false, {}, {}, {}}));
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[2], true, {}, {}, {}}));
    rowColumn->addWidget(new mobile_todo::TaskItemWidget({items[0], false, {}, {}, {}}));
    rowColumn->addWidget(new mobile_todo::TaskItemWidget({items[2], true, {}, {}, {}}));
    right->addWidget(debugSection(QStringLiteral("待办条目"), rows));
    auto *typing = new TypingIndicator;
    right->addWidget(debugSection(QStringLiteral("动画"), typing));
    right->addStretch(1);
    auto *rightBox = new QWidget;
    rightBox->setLayout(right);
    rightBox->setMaximumWidth(460);
    columns->addWidget(rightBox, 2);

    // The content gets its layout and children first; QScrollArea then takes ownership of it.
    scroll->setWidget(content);
    layout()->addWidget(scroll);
    // The new tree may open its scene again. A visible page gets no new show event, so the call is
    // queued here; for a hidden page, such as during construction, showEvent() does it later.
    _sceneOpened = false;
    if (isVisible())
        QTimer::singleShot(0, this, &AiMessagesDebugPage::openScene);
}

// The popups must be noted before the scene opens, or its own popup would count as an earlier one
// and stay open. The list is cleared first, so each showing starts from the window's present
// state.
void AiMessagesDebugPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _popupsBefore.clear();
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
        for (ui::PopupWindowWidget *popup : overlay->popups())
            _popupsBefore.append(popup);
    for (BottomSheetHost *sheet : window()->findChildren<BottomSheetHost *>())
        _popupsBefore.append(sheet);
    QTimer::singleShot(0, this, &AiMessagesDebugPage::openScene);
}

void AiMessagesDebugPage::hideEvent(QHideEvent *event) {
    closeScenePopups();
    QWidget::hideEvent(event);
}

// Everything absent from the noted list counts as the scene's, including a popup opened by hand
// while the page was up. The list holds QPointers, which turn null when a popup is deleted, so a
// new popup at the same address is not mistaken for the old one.
void AiMessagesDebugPage::closeScenePopups() {
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
        for (ui::PopupWindowWidget *popup : overlay->popups())
            if (popup->isOpen() && !_popupsBefore.contains(popup))
                popup->close();
    // The status picker's sheet lies on the window itself.
    for (BottomSheetHost *sheet : window()->findChildren<BottomSheetHost *>())
        if (!_popupsBefore.contains(sheet))
            sheet->close();
    // A scene opened again when the page shows again.
    _sceneOpened = false;
}

// showEvent() and rebuild() can each queue a call. The first to run sets the flag and the next
// returns here, so one showing does not open two popups.
void AiMessagesDebugPage::openScene() {
    if (_sceneOpened || !_scroll)
        return;
    // Set for scenes without a popup too; they match no branch below.
    _sceneOpened = true;
    if (_scene == u"token") {
        if (auto *badge = _scroll->findChild<TokenUsageBadge *>(QStringLiteral("debugTokenBadge")))
            fireAndForget(badge->_showTokenDetailPopup());
    } else if (_scene == u"picker") {
        // The page is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone once this
        // statement ends. The QPointer also tells whether the page still exists when the body
        // starts.
        fireAndForget([](QPointer<AiMessagesDebugPage> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await showStatusPicker(self, QStringLiteral("in_progress"), QStringLiteral("修改状态"));
        }(QPointer<AiMessagesDebugPage>(this)));
    } else if (_scene == u"full") {
        // Index 1 is the reply "a1", the one with the table and the code block.
        const QList<AiMessagesSample::Turn> turns = AiMessagesSample::conversation();
        fireAndForget(showFullContentDialog(this, turns[1].message, schemeColor(schemeOf(this).onSurface)));
    }
}

} // namespace zorv
