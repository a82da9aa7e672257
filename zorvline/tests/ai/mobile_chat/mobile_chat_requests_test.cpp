// The phone chat list over a scripted employee run that asks: a permission request shown and
// answered, a confirm request shown and answered, and the work-item and to-do summary cards the
// run's tool calls leave, with their items.
#include "mobile_chat_fixture.h"

#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"

#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

class MobileChatRequestsTest : public MobileChatTest {
protected:
    QString keysText() const { return list()->itemKeys().join(u'\n'); }
    std::optional<QString> keyStarting(const QString &prefix) const {
        for (const QString &k : list()->itemKeys())
            if (k.startsWith(prefix))
                return k;
        return std::nullopt;
    }
    // The texts of the labels under a widget.
    static QString labelsOf(const QWidget *w) {
        QString out;
        if (w)
            for (const QLabel *l : w->findChildren<QLabel *>())
                out += l->text() + u'|';
        return out;
    }
    static QString bubblesOf(const QWidget *w) {
        QString out;
        if (w)
            for (ChatMessageBubble *b : w->findChildren<ChatMessageBubble *>())
                out += b->inputs().message.content + u'|' + labelsOf(b) +
                       (b->inputs().message.metadata ? QString::fromStdString(b->inputs().message.metadata->dump()) : QString()) + u'|';
        return out;
    }
};

TEST_F(MobileChatRequestsTest, APermissionAndAConfirmAreShownAndAnsweredAndTheSummariesListTheirItems) {
    const auto e = employee(ccText("审查员 🔍"));
    // The command asks; then a choice; then a spec item and a to-do topic; then the answer.
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("先运行检查。")}, {ScriptedToolCall{QStringLiteral("call-cmd"), QStringLiteral("command_execute"),
                                                                        {QStringLiteral("{\"command\":\"echo 检查\"}")}}}));
    const QString confirmArgs = QStringLiteral(
        "{\"title\":\"选择方案\",\"message\":\"请选择部署方式\",\"options\":[{\"key\":\"a\",\"label\":\"方案A：容器\"},"
        "{\"key\":\"b\",\"label\":\"方案B：直接部署\"}]}");
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({}, {ScriptedToolCall{QStringLiteral("call-confirm"), QStringLiteral("confirm"), {confirmArgs}}}));
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({}, {ScriptedToolCall{QStringLiteral("call-spec"), QStringLiteral("spec_manage"),
                                                  {QStringLiteral("{\"action\":\"add\",\"title\":\"登录限流\",\"priority\":\"high\"}")}},
                                 ScriptedToolCall{QStringLiteral("call-todo"), QStringLiteral("todo_manage"),
                                                  {QStringLiteral("{\"action\":\"add\",\"title\":\"修复令牌日志\",\"content\":\"令牌不进日志\"}")}}}));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("都安排好了 ✅")}));
    open(e.uuid);
    type(ccText("检查登录模块并安排后续"));
    pressEnter();

    // The permission request: its card under the conversation, for the command.
    ASSERT_TRUE(waitUntil([&] { return keyStarting(QStringLiteral("mobile-chat-list-item:pending-permission:")).has_value(); }, 30s))
        << keysText().toStdString();
    const QString permissionKey = *keyStarting(QStringLiteral("mobile-chat-list-item:pending-permission:"));
    ASSERT_TRUE(waitUntil([&] {
        const QString shown = bubblesOf(list()->itemWidget(permissionKey));
        return shown.contains(ccText("权限请求")) && shown.contains(QStringLiteral("command_execute")) && shown.contains(ccText("echo 检查"));
    }))
        << bubblesOf(list()->itemWidget(permissionKey)).toStdString();
    const auto permission = chat()->agentProxy()->getPendingPermissionRequest();
    ASSERT_TRUE(permission);
    run(chat()->handlePermissionDecision(permission->requestId, PermissionDecision::allowOnce));

    // The confirm request: its card with the title and both options.
    ASSERT_TRUE(waitUntil([&] { return keyStarting(QStringLiteral("mobile-chat-list-item:pending-confirm:")).has_value(); }, 30s))
        << keysText().toStdString();
    const QString confirmKey = *keyStarting(QStringLiteral("mobile-chat-list-item:pending-confirm:"));
    ASSERT_TRUE(waitUntil([&] {
        const QString shown = bubblesOf(list()->itemWidget(confirmKey));
        return shown.contains(ccText("选择方案")) && shown.contains(ccText("方案A：容器")) && shown.contains(ccText("方案B：直接部署"));
    })) << bubblesOf(list()->itemWidget(confirmKey)).toStdString();
    // Fault: the answered card stayed while the message kept its undecided copy.
    EXPECT_TRUE(bubblesOf(list()->itemWidget(permissionKey)).isEmpty()) << "the answered permission shows nothing";
    const auto confirm = chat()->agentProxy()->getPendingConfirmRequest();
    ASSERT_TRUE(confirm);
    run(chat()->handleConfirmDecision(confirm->requestId, QStringLiteral("a")));

    // The summary cards the work-item and to-do calls leave, with their items, then the closing answer.
    // A card lasts until the next regroup: its row is made, as the list makes it, in the update that
    // brings it (under load the next reload may come before the row's turn in view).
    QString specCard, todoCard;
    const auto cardOf = [&](const char *kind) {
        for (const EmployeeChatThreadRow &r : list()->thread()->rows())
            if (r.key.contains(QString::fromLatin1(kind)) && r.make) {
                std::unique_ptr<QWidget> made(r.make(list()->thread()->columnWidth()));
                return labelsOf(made.get());
            }
        return QString();
    };
    const auto cards = chat()->addListener([&] {
        list()->sync();
        if (specCard.isEmpty())
            specCard = cardOf("summary_spec_");
        if (todoCard.isEmpty())
            todoCard = cardOf("summary_todo_");
    });
    const auto unlisten = qScopeGuard([&] {
        if (chat())
            chat()->removeListener(cards);
    });
    ASSERT_TRUE(waitUntil([&] { return !specCard.isEmpty() && !todoCard.isEmpty(); }, 30s)) << keysText().toStdString();
    EXPECT_TRUE(specCard.contains(ccText("登录限流"))) << specCard.toStdString();
    EXPECT_TRUE(todoCard.contains(ccText("修复令牌日志"))) << todoCard.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return chat()->chatWindowStatus() == ChatWindowStatus::idle && bubblesOf(list()).contains(ccText("都安排好了 ✅"));
    }, 30s)) << keysText().toStdString();
    window->settle();
    EXPECT_FALSE(keyStarting(QStringLiteral("mobile-chat-list-item:pending-confirm:"))) << "the answered confirm leaves the list";
    // The agent's stores hold what the cards list.
    bool specStored = false;
    for (const Json &s : run(chat()->agentProxy()->getActiveSpecs()))
        specStored = specStored || s.value("title", Json("")).get<QString>() == ccText("登录限流");
    EXPECT_TRUE(specStored);
}

} // namespace
