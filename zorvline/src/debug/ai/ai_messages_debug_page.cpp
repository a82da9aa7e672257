/*
 * Builds a page showing an employee conversation beside fixed sample widgets, and opens the popup
 * its scene names. A route builder creates the page, and its constructor calls rebuild, which lays
 * out the whole content from AiMessagesDebugRun's data and runs again on a theme change. While the
 * conversation is on its way, a timer polls for it and a capture hold is kept; checkConversation
 * then rebuilds and lets the hold go. showEvent notes the popups already on the window and queues
 * openScene, so that closeScenePopups can later tell the scene's popups from the others.
 */
#include "debug/ai/ai_messages_debug_page.h"
#include "moc_ai_messages_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "kit/theme/theme_service.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "features/ai/ui/chat/chat_controller_base.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"
#include "debug/ai/ai_messages_debug_run.h"
#include "features/ai/ui/chat_summary_card/summary_items.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "core/screenshot/auto_screenshot.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "kit/theme/debug_brightness.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_ui/popup_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// The title's colour is read once here, so a theme change reaches it through rebuild, which makes
// the section anew. Neither widget gets a parent here: `wrap` owns `content` through its layout,
// and the caller must add `wrap` to a layout of its own.
QWidget *debugSection(const QString &title, QWidget *content) {
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    column->addWidget(label(title, {12, 600, schemeColor(schemeOf(nullptr).onSurfaceVariant)}));
    column->addWidget(content);
    return wrap;
}

// Falls back to the text line both when the slot is empty and when it returns null, so the caller
// gets a widget it can add to a layout in either case.
QWidget *debugSlotOrLine(const std::function<QWidget *(QWidget *)> &slot, const QString &what, QWidget *parent) {
    if (slot)
        if (QWidget *w = slot(parent))
            return w;
    AILogger::debug(QStringLiteral("[AiMessagesDebugPage] ") + what + QStringLiteral(" 未注册"));
    return label(what + QStringLiteral("（未注册）"), {12, 400, schemeColor(schemeOf(parent).onSurfaceVariant)});
}

// Every group, the current one last.
QList<MessageGroup> debugGroups(const GroupedMessages &grouped) {
    // Returns copies, so the list stays usable whatever happens to `grouped`. The order matters to
    // addConversation, which takes the last entry for the turn still at work.
    QList<MessageGroup> all = grouped.groups;
    if (grouped.currentGroup)
        all << *grouped.currentGroup;
    return all;
}

// The summary card of a specSummary, todoSummary or groupCreated message (none when it lists nothing).
QWidget *debugSummaryCard(const ChatMessage &m) {
    // The card is built from the message's metadata, not from its text. Its open handlers just log
    // the title, so a click on an item leaves the page as it is.
    const QList<Json> items = summaryItemMaps(m.metadata);
    if (items.isEmpty())
        return nullptr;
    const auto log = [](const QString &what) { AILogger::debug(QStringLiteral("debug open: ") + what); };
    QWidget *card = summaryCardFor(m.type, items, [log](const SpecSummaryItem &i) { log(i.title); },
                                   [log](const TodoSummaryItem &i) { log(i.title); });
    card->setMaximumWidth(420);
    return card;
}

// The longest assistant text (the reply with the table and the code).
std::optional<ChatMessage> debugLongestReply(const GroupedMessages &grouped) {
    // The comparison is strict, so the earlier of two equally long replies stays: with lengths 40,
    // 120 and 120 the second one is returned. Empty when there is no assistant text yet, which
    // callers must check.
    std::optional<ChatMessage> longest;
    for (const MessageGroup &g : debugGroups(grouped))
        if (g.message.role == ChatMessageRole::assistant && g.message.type == ChatMessageType::text &&
            (!longest || g.message.content.size() > longest->content.size()))
            longest = g.message;
    return longest;
}

} // namespace

// The three patterns share one page class. A path parameter the route lacks arrives as an empty
// string, the same as the constructor's default, so "/debug/ai-messages/dark" gives a dark page
// with the default scene.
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

// An empty scene becomes "conversation", a name openScene has no branch for, so no popup opens.
// The brightness object is made in the initializer list, before rebuild reads the current theme,
// and the theme signal is connected after the first build, so constructing the page builds the
// content once.
AiMessagesDebugPage::AiMessagesDebugPage(const QString &brightness, const QString &scene, QWidget *parent)
    : QWidget(parent), _scene(scene.isEmpty() ? QStringLiteral("conversation") : scene),
      _brightness(std::make_unique<DebugBrightness>(brightness)) {
    setObjectName(QStringLiteral("AiMessagesDebugPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &AiMessagesDebugPage::rebuild);
}

// The window may be going too (its children half deleted): only the scene's own popups are
// closed, without walking the window.
AiMessagesDebugPage::~AiMessagesDebugPage() {
    // Popups that have gone already left a null QPointer, which fails both casts and is skipped.
    // closeScenePopups can't be used here because it starts with collectScenePopups, which
    // searches the window's children.
    for (const QPointer<QWidget> &p : std::as_const(_scenePopups)) {
        if (auto *popup = qobject_cast<ui::PopupWindowWidget *>(p.data()))
            popup->close();
        else if (auto *sheet = qobject_cast<BottomSheetHost *>(p.data()))
            sheet->close();
    }
}

// Replaces the whole content instead of updating it, since colours and labels are fixed when the
// widgets are made. It runs from the constructor, on a theme change and once the conversation is
// ready, so it must work both with and without earlier content and with the polling timer already
// running.
void AiMessagesDebugPage::rebuild() {
    if (_scroll) {
        // The old area is hidden and unparented at once, which also takes it out of the page's
        // layout, but it is deleted later from the event loop. A rebuild reached from a signal
        // therefore doesn't destroy widgets whose code may still be on the stack.
        _scroll->hide();
        _scroll->setParent(nullptr);
        _scroll->deleteLater();
    }
    const DesktopTheme &t = currentDesktopTheme();
    setAutoFillBackground(true);
    // The same palette goes to the page and to the scrolled content, and both fill their own
    // background, so no strip of another colour shows where the content ends.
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
    // The conversation in two columns (its first turn, then the rest); the plain style, the
    // status views, the task rows and the animations in the third.
    auto *first = new QVBoxLayout;
    first->setSpacing(2);
    auto *second = new QVBoxLayout;
    second->setSpacing(2);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The file scenes never call addConversation, so they start no employee run and wait for none.
    // The other scenes, unknown names included, show the conversation.
    if (_scene == u"files") {
        first->addWidget(debugSection(QStringLiteral("文件卡片"), debugSlotOrLine(AiMessagesDebugSlots::fileCards, QStringLiteral("文件卡片"), content)));
    } else if (_scene == u"reader") {
        // The reader takes the page's height (its own scroll area shows the file).
        first->addWidget(debugSection(QStringLiteral("Markdown 阅读器"), debugSlotOrLine(AiMessagesDebugSlots::reader, QStringLiteral("阅读器"), content)), 1);
    } else if (!addConversation(first, second, right, content)) {
        first->addWidget(label(QStringLiteral("员工正在回答…"), {12, 400, schemeColor(schemeOf(content).onSurfaceVariant)}));
        // A theme change during the wait comes through here again; the check keeps it to one timer
        // and one hold. The hold has to outlive this call, so it is a member, and
        // checkConversation drops it.
        if (!_waiting) {
            _captureHold = AutoScreenshotRunner::holdCapture();
            _waiting = new QTimer(this);
            _waiting->setInterval(100);
            connect(_waiting, &QTimer::timeout, this, &AiMessagesDebugPage::checkConversation);
            _waiting->start();
        }
    }
    const ColorScheme s = schemeOf(content);
    auto *statuses = new QWidget;
    auto *statusRow = new QHBoxLayout(statuses);
    statusRow->setContentsMargins(0, 0, 0, 0);
    for (const QString &status : ItemStatusConfig::statusList()) {
        statusRow->addWidget(buildStatusIcon(s, status, 18));
        statusRow->addWidget(buildStatusBadge(s, status));
    }
    statusRow->addStretch(1);
    // `second` has widgets only when the conversation reached its second question. Otherwise, as
    // while waiting or in a file scene, the page has two columns at most and the status views and
    // animations move to the right one.
    const bool split = second->count() > 0;
    // Under the first turn when the conversation takes two columns.
    QVBoxLayout *extras = split ? first : right;
    extras->addWidget(debugSection(QStringLiteral("状态"), statuses));
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    // The samples differ on purpose in what a row must cope with: a multi-line text with bold
    // Markdown, no description at all, and a Markdown list. The desktop rows show the three of
    // them, the mobile rows the first and the third.
    const TodoItemData items[] = {
        {QStringLiteral("i1"), QStringLiteral("整理本周会议纪要"), QStringLiteral("整理周一到周五的会议，\n按项目归类并**标注负责人**。"), QStringLiteral("in_progress")},
        {QStringLiteral("i2"), QStringLiteral("发布周报"), QString(), QStringLiteral("completed")},
        {QStringLiteral("i3"), QStringLiteral("修复同步冲突"), QStringLiteral("- 复现问题\n- 编写测试\n- 提交修复"), QStringLiteral("paused")},
    };
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[0], false, {}, {}, {}}));
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[1], false, {}, {}, {}}));
    rowColumn->addWidget(new desktop_todo::TaskItemWidget({items[2], true, {}, {}, {}}));
    rowColumn->addWidget(new mobile_todo::TaskItemWidget({items[0], false, {}, {}, {}}));
    rowColumn->addWidget(new mobile_todo::TaskItemWidget({items[2], true, {}, {}, {}}));
    right->addWidget(debugSection(QStringLiteral("待办条目"), rows));
    auto *typing = new TypingIndicator;
    extras->addWidget(debugSection(QStringLiteral("动画"), typing));
    // The file scenes show the file cards' own page alone (its columns take the width).
    const bool fileScene = _scene == u"files" || _scene == u"reader";
    // For "reader" a stretch at the end would compete with the reader's own stretch factor of 1
    // and take part of its height.
    if (_scene != u"reader")
        first->addStretch(1);
    // With a split the three columns share the width 1:1:1. Without it the ratio is 2:1, and the
    // right column still stops at 480 pixels.
    columns->addLayout(first, split ? 1 : 2);
    if (split) {
        second->addStretch(1);
        columns->addLayout(second, 1);
    } else {
        // An unused layout was never added to `columns`, so nothing owns it and it has to be
        // deleted here.
        delete second;
    }
    right->addStretch(1);
    // The box owns the right column's layout and widgets from here on. Deleting it for a file
    // scene therefore removes the status views, task rows and animations built above in one go.
    auto *rightBox = new QWidget;
    rightBox->setLayout(right);
    rightBox->setMaximumWidth(480);
    if (fileScene)
        delete rightBox;
    else
        columns->addWidget(rightBox, 1);

    scroll->setWidget(content);
    layout()->addWidget(scroll);
    // The new content may open its scene again. While the page is hidden, as during construction,
    // nothing is queued here and showEvent does it instead; if both queue a call, the flag makes
    // the second one return.
    _sceneOpened = false;
    if (isVisible())
        QTimer::singleShot(0, this, &AiMessagesDebugPage::openScene);
}

// Returning true means there is nothing left to wait for, which includes the case where no
// conversation will come and a line says so. Returning false makes rebuild start the polling.
bool AiMessagesDebugPage::addConversation(QLayout *first, QLayout *rest, QLayout *plainColumn, QWidget *content) {
    // current() must come before settled(): it is the call that starts the run, and settled() also
    // answers true for a run that was never started.
    const AiMessagesDebugConversation *conversation = AiMessagesDebugRun::current();
    if (!conversation) {
        if (!AiMessagesDebugRun::settled())
            return false;
        AILogger::debug(QStringLiteral("[AiMessagesDebugPage] 没有员工对话：用脚本模型服务的地址设置 ") +
                        QString::fromLatin1(AiMessagesDebugRun::modelUrlVariable));
        first->addWidget(label(QStringLiteral("没有员工对话（未设置脚本模型服务）"),
                                {12, 400, schemeColor(schemeOf(content).onSurfaceVariant)}));
        return true;
    }
    // The bubbles get a raw pointer to this controller, so it is a member that outlives this call.
    // It is kept across rebuilds as long as the chat is the same.
    if (!_bubbles || _bubbles->chat() != conversation->chat)
        _bubbles = std::make_unique<EmployeeBubbleController>(conversation->chat);
    _longestReply = debugLongestReply(conversation->grouped);
    const bool sending = conversation->sending;
    const QList<MessageGroup> groups = debugGroups(conversation->grouped);
    bool badgePlaced = false;
    int questions = 0;
    QLayout *column = first;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const MessageGroup &g = groups[i];
        const ChatMessage &m = g.message;
        // The second user group switches the column, and it never switches back: with three
        // questions, the first turn stands in `first` and turns two and three in `rest`.
        if (g.type == MessageGroupType::user && ++questions == 2)
            column = rest;
        // Summary messages are handled before the group type is looked at, and one that lists
        // nothing is skipped without falling through to a plain bubble.
        if (m.type == ChatMessageType::specSummary || m.type == ChatMessageType::todoSummary ||
            m.type == ChatMessageType::groupCreated) {
            if (QWidget *card = debugSummaryCard(m)) {
                card->setObjectName(QStringLiteral("debugSummary-") + m.id);
                column->addWidget(card);
            }
            continue;
        }
        if (g.type == MessageGroupType::completedAction) {
            auto *panel = new ToolCallsPanel(g.toolCalls, g.errors, false, sending);
            panel->setObjectName(QStringLiteral("debugToolCalls-") + m.id);
            column->addWidget(panel);
            continue;
        }
        // File messages are left out here; the "files" scene has the file cards.
        if (g.type == MessageGroupType::file || m.type == ChatMessageType::file)
            continue;
        // The turn still at work is the last one.
        const bool busy = sending && i == groups.size() - 1 && m.role == ChatMessageRole::assistant;
        ChatMessageBubbleInputs in;
        in.message = m;
        in.controller = _bubbles.get();
        in.toolCalls = g.toolCalls;
        in.errors = g.errors;
        in.employeeStyle = true;
        in.maxWidthFactor = 0.78;
        in.isBusy = busy;
        in.isStreamingMessage = busy && m.isStreaming;
        auto *bubble = new ChatMessageBubble(std::move(in));
        bubble->setObjectName(QStringLiteral("debugBubble-") + m.id);
        column->addWidget(bubble);
        // One badge, under the first assistant text, though the usage it shows is that of the
        // session. openScene finds it by its object name, so the name must stay the same in both
        // places.
        if (!badgePlaced && m.role == ChatMessageRole::assistant && m.type == ChatMessageType::text &&
            conversation->usage.isNotEmpty()) {
            auto *badge = new TokenUsageBadge(conversation->usage);
            badge->setObjectName(QStringLiteral("debugTokenBadge"));
            column->addWidget(badge);
            column->setAlignment(badge, Qt::AlignLeft);
            badgePlaced = true;
        }
    }
    // The first question and the longest answer in the assistant chat's plain style.
    QList<ChatMessage> plain;
    for (const MessageGroup &g : groups)
        if (g.type == MessageGroupType::user) {
            plain << g.message;
            break;
        }
    if (_longestReply)
        plain << *_longestReply;
    // These bubbles get no tool calls, errors or busy state, since they show just the text style.
    // There are up to two: the first question and the longest reply.
    for (const ChatMessage &m : plain) {
        ChatMessageBubbleInputs in;
        in.message = m;
        in.controller = _bubbles.get();
        in.employeeStyle = false;
        in.maxWidthFactor = 0.86;
        plainColumn->addWidget(new ChatMessageBubble(std::move(in)));
    }
    return true;
}

void AiMessagesDebugPage::checkConversation() {
    // Both are false just while the run is under way. A failed run ends the wait too, through
    // settled(), so the capture isn't held for a conversation that won't come.
    if (!AiMessagesDebugRun::current() && !AiMessagesDebugRun::settled())
        return;
    // This runs from the timer's own timeout signal, so the timer is deleted later, not at once.
    // The pointer is cleared before rebuild because openScene refuses to open while it is set.
    _waiting->stop();
    _waiting->deleteLater();
    _waiting = nullptr;
    rebuild();
    // The capture waits one more turn for the new page's layout.
    QTimer::singleShot(0, this, [this] { _captureHold.reset(); });
}

void AiMessagesDebugPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The snapshot is taken before the scene can open, since openScene is queued for a later turn
    // of the event loop. Whatever is in it belongs to someone else and is left alone when the page
    // hides.
    _popupsBefore.clear();
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
        for (ui::PopupWindowWidget *popup : overlay->popups())
            _popupsBefore.append(popup);
    for (BottomSheetHost *sheet : window()->findChildren<BottomSheetHost *>())
        _popupsBefore.append(sheet);
    QTimer::singleShot(0, this, &AiMessagesDebugPage::openScene);
}

// Popups are closed first, while the page can still find the overlay and the window they lie on.
void AiMessagesDebugPage::hideEvent(QHideEvent *event) {
    closeScenePopups();
    QWidget::hideEvent(event);
}

// Can be called repeatedly: a popup already noted is not added twice. It adds popups opened after
// the snapshot whoever opened them, so it is called right after a scene opens and again before
// closing.
void AiMessagesDebugPage::collectScenePopups() {
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
        for (ui::PopupWindowWidget *popup : overlay->popups())
            if (popup->isOpen() && !_popupsBefore.contains(popup) && !_scenePopups.contains(popup))
                _scenePopups.append(popup);
    // The status picker's sheet lies on the window itself.
    for (BottomSheetHost *sheet : window()->findChildren<BottomSheetHost *>())
        if (!_popupsBefore.contains(sheet) && !_scenePopups.contains(sheet))
            _scenePopups.append(sheet);
}

void AiMessagesDebugPage::closeScenePopups() {
    // A last look catches popups that appeared after openScene's two checks.
    collectScenePopups();
    for (const QPointer<QWidget> &p : std::as_const(_scenePopups)) {
        if (auto *popup = qobject_cast<ui::PopupWindowWidget *>(p.data()))
            popup->close();
        else if (auto *sheet = qobject_cast<BottomSheetHost *>(p.data()))
            sheet->close();
    }
    _scenePopups.clear();
    // A scene opened again when the page shows again.
    _sceneOpened = false;
}

void AiMessagesDebugPage::openScene() {
    // A scene opens over the conversation once it is there.
    if (_sceneOpened || !_scroll || _waiting)
        return;
    // Set before opening, so a second queued call finds it and returns even when the scene had
    // nothing to open.
    _sceneOpened = true;
    if (_scene == u"token") {
        // There is no badge when the session usage is empty; the scene then shows the page without
        // a popup.
        if (auto *badge = _scroll->findChild<TokenUsageBadge *>(QStringLiteral("debugTokenBadge")))
            fireAndForget(badge->_showTokenDetailPopup());
    } else if (_scene == u"picker") {
        // The page is passed as a parameter and not captured: a coroutine keeps its parameters in
        // its frame, while captures live in the lambda object, which is gone after this statement.
        // The QPointer turns null if the page is deleted.
        fireAndForget([](QPointer<AiMessagesDebugPage> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await showStatusPicker(self, QStringLiteral("in_progress"), QStringLiteral("修改状态"));
        }(QPointer<AiMessagesDebugPage>(this)));
    } else if (_scene == u"full") {
        if (_longestReply)
            fireAndForget(showFullContentDialog(this, *_longestReply, schemeColor(schemeOf(this).onSurface)));
    }
    // Checked now for popups that opened within the call, and on the next turn for those that
    // appear a little later.
    collectScenePopups();
    QTimer::singleShot(0, this, &AiMessagesDebugPage::collectScenePopups);
}

} // namespace zorv
