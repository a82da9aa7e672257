// The conversation pipeline of an AI-employee chat on the UI thread: 2,000 stored messages
// with 500 tool calls from the store to display groups, a reload that finds nothing
// changed, a burst of 200 stream events folded by the reload throttle, and a session list
// of 500 sessions built and sorted.
#include "../../zorvpilot/tests/fake_agent_clock.h"
#include "features/ai/service/chat/chat_display_list.h"
#include "features/ai/service/chat/chat_reload_throttle.h"
#include "testsupport/bench_main.h"
#include "features/ai/service/utils/agent_message_converter.h"
#include "features/ai/service/utils/message_grouper.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Times the path from stored agent messages to the groups a chat shows, then the reload throttle
// and the building of the session list, with logging silenced in the message benchmarks. `reload`
// carries the message path: it converts the stored list, merges each message with the copy held
// under the same id, sorts, and regroups when the signature differs from the last one. The outcome
// stays in a DisplayState, so a benchmark that starts from a fresh state pays for the full path,
// while one that fills the state before its loop times a single stage.
struct QuietChatConsole {
    // The initializer installs the empty sink and keeps the one it replaced, which the destructor
    // puts back. Nested objects must therefore end in reverse order of creation, as scoped locals
    // do.
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietChatConsole() { LogUtil::setSink(previous); }
};

// 2,000 messages: 500 turns of user text, assistant text with one call, its result, and a
// closing assistant text.
QList<pilot::AgentMessage> storedConversation() {
    QList<pilot::AgentMessage> out;
    const Moment start = Moment::utc(2026, 3, 1, 8);
    for (int turn = 0; turn < 500; ++turn) {
        const QString n = QString::number(turn);
        // Turns start ten seconds apart and the four messages of a turn follow one second apart,
        // so creation times rise strictly through the list: turn 2 has 20, 21, 22 and 23 seconds
        // after the start.
        const Moment t = start.addSeconds(turn * 10);
        pilot::AgentMessage u;
        u.id = QStringLiteral("u") + n;
        u.role = QStringLiteral("user");
        u.content = QStringLiteral("请读一下第 %1 个文件并总结要点").arg(turn);
        u.createdAt = t;
        pilot::AgentMessage a;
        a.id = QStringLiteral("a") + n;
        a.role = QStringLiteral("assistant");
        a.content = QStringLiteral("好的，我先读取文件。");
        a.createdAt = t.addSeconds(1);
        // The call id ties this message to its result: in turn 7 both this call and the toolCallId
        // of the tool message below are "c7".
        a.toolCalls = QList<pilot::ToolCall>{pilot::ToolCall{QStringLiteral("c") + n, QStringLiteral("file_read"),
                                                             Json{{"path", "/work/notes/" + std::to_string(turn) + ".md"}}}};
        pilot::AgentMessage r;
        r.id = QStringLiteral("t") + n;
        r.role = QStringLiteral("tool");
        r.toolCallId = QStringLiteral("c") + n;
        r.toolName = QStringLiteral("file_read");
        r.content = QString(400, u'文');
        r.createdAt = t.addSeconds(2);
        pilot::AgentMessage b;
        b.id = QStringLiteral("b") + n;
        b.role = QStringLiteral("assistant");
        b.content = QString(300, u'要');
        b.createdAt = t.addSeconds(3);
        out << u << a << r << b;
    }
    return out;
}

// What one reload leaves for the next. The messages supply the runtime state to carry over, and
// the signature describes the messages that `grouped` was built from, so those two must be
// replaced together.
struct DisplayState {
    QList<ChatMessage> messages;
    GroupedMessages grouped;
    QString signature;
    chat_list::SeenItems seen;
};

// One reload of the list as the conversation runs it, without the proxy's fetch.
bool reload(DisplayState &s, const QList<pilot::AgentMessage> &stored) {
    // Taken from the old list before that list is replaced; s.messages has to stay untouched until
    // the merge loop and the append below are done with `kept`.
    const chat_list::KeptMessages kept = chat_list::keepRuntimeMessages(s.messages, {}, {});
    ConvertResult converted = AgentMessageConverter().convert(stored, {});
    QList<ChatMessage> next;
    next.reserve(converted.messages.size() + kept.files.size());
    for (const ChatMessage &m : converted.messages) {
        const auto previous = kept.previous.constFind(m.id);
        next.append(chat_list::mergeRuntimeState(m, previous == kept.previous.constEnd() ? nullptr : *previous));
    }
    chat_list::appendKeptMessages(next, kept);
    chat_list::sortForGrouping(next);
    s.messages = std::move(next);
    // Computed after the sort, so it describes the messages in the order in which they would be
    // grouped.
    const QString signature = chat_list::messagesSignature(s.messages);
    const bool regrouped = signature != s.signature;
    if (regrouped) {
        s.grouped = MessageGrouper::group(s.messages);
        s.signature = signature;
    }
    // Runs on unchanged reloads too, and then receives groups that have already been through it;
    // `seen` carries its record from one call to the next.
    chat_list::insertSummaryCards(s.grouped, s.messages, s.seen, 0);
    return regrouped;
}

void BM_StoreToGroupsOfTwoThousandMessages(benchmark::State &state) {
    QuietChatConsole quiet;
    const QList<pilot::AgentMessage> stored = storedConversation();
    for (auto _ : state) {
        // A new state in each iteration leaves nothing to merge with and no earlier groups to
        // reuse. Its destruction at the end of the body is timed as well.
        DisplayState s;
        benchmark::DoNotOptimize(reload(s, stored));
        benchmark::DoNotOptimize(s.grouped.groups.size());
    }
    state.counters["messages"] = double(stored.size());
}
BENCHMARK(BM_StoreToGroupsOfTwoThousandMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GroupingAloneOfTwoThousandMessages(benchmark::State &state) {
    QuietChatConsole quiet;
    DisplayState s;
    // One untimed reload leaves the messages merged and sorted; the loop then groups that same
    // list and discards the result.
    reload(s, storedConversation());
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageGrouper::group(s.messages).groups.size());
}
BENCHMARK(BM_GroupingAloneOfTwoThousandMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkippedRegroup(benchmark::State &state) {
    QuietChatConsole quiet;
    DisplayState s;
    reload(s, storedConversation());
    for (auto _ : state) {
        // This is the cost of finding out that nothing changed, the signature and one string
        // comparison; conversion, merging and sorting are not in it.
        const QString signature = chat_list::messagesSignature(s.messages);
        benchmark::DoNotOptimize(signature == s.signature);
    }
}
BENCHMARK(BM_SkippedRegroup)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 stream events over one second, each asking for a reload that takes 20 ms.
void BM_TwoHundredStreamEventsInASecond(benchmark::State &state) {
    int reloads = 0;
    for (auto _ : state) {
        auto clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::utc(2026, 3, 1, 8));
        reloads = 0;
        // The callback counts and finishes at once, so the time measured is that of the throttle
        // and the clock, not of a reload.
        ChatReloadThrottle throttle(clock, [&reloads](bool) -> QCoro::Task<> {
            ++reloads;
            co_return;
        });
        for (int i = 0; i < 200; ++i) {
            throttle.request();
            // Time passes only on the fake clock: 200 steps of 5 ms make one second without
            // waiting. The 200 ms after the loop give a reload that is still pending time to fall
            // due.
            clock->advance(5ms);
        }
        clock->advance(200ms);
    }
    // The count restarts in each iteration, so this is the number for the last burst, not a sum.
    state.counters["reloads"] = reloads;
}
BENCHMARK(BM_TwoHundredStreamEventsInASecond)->Unit(benchmark::kMicrosecond);

void BM_SessionListOfFiveHundredSessions(benchmark::State &state) {
    QList<pilot::AiEmployeeSessionEntity> sessions;
    QList<pilot::AiEmployeeEntity> employees;
    QList<pilot::SessionSummaryEntity> summaries;
    const Moment start = Moment::utc(2026, 3, 1, 8);
    for (int i = 0; i < 500; ++i) {
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("e") + QString::number(i);
        e.name = QStringLiteral("助手 %1").arg(i);
        e.currentDeviceId = i % 2 ? std::optional<QString>(QStringLiteral("phone")) : std::nullopt;
        employees << e;
        // 37 and 500 share no factor, so the offsets 0 to 499 each occur once, in mixed order:
        // session 1 gets 37 and session 14 gets 18. The sort has real work and meets no equal
        // times here.
        pilot::AiEmployeeSessionEntity s(e.uuid, start, start.addSeconds(i * 37 % 500));
        s.isPinned = i % 50 == 0;
        sessions << s;
        // Two summaries per employee, 1,000 in all, with the same message id and time on both
        // devices.
        for (const char *device : {"desk", "phone"}) {
            pilot::SessionSummaryEntity sum;
            sum.employee_id = e.uuid;
            sum.device_id = QString::fromLatin1(device);
            sum.last_msg_id = QStringLiteral("m") + QString::number(i);
            sum.last_msg_content = QString(80, u'消');
            sum.last_msg_time = start.addSeconds(i).millisecondsSinceEpoch();
            summaries << sum;
        }
    }
    for (auto _ : state) {
        const QList<ChatSessionPtr> list = session_list::buildEntries(sessions, employees, summaries, {}, QStringLiteral("desk"));
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_SessionListOfFiveHundredSessions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
