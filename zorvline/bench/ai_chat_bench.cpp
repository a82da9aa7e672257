// The assistant screen's costs, over its real bubbles, typing indicator and composer: a
// streamed reply of 500 chunks into a conversation of 2,000 messages (UI-thread CPU time per chunk, and the wall time per chunk, which includes the
// database writes on their worker), the first paint of that conversation, and switching
// between two such conversations.
#include "bench_space.h"
#include "features/ai/service/ai_provider/base_ai_provider.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/impl/context_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/desktop/chat/chat_message_list.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <tuple>
#include <utility>

using namespace zorv;

namespace {

// Discards log output for as long as it lives, then puts the earlier sink back. The benchmarks
// declare it first so that it is destroyed last and also covers the teardown of the screen.
struct QuietChatConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietChatConsole() { LogUtil::setSink(previous); }
};

// Gives 500 short pieces, each in its own turn of the event loop as a network reply's reads
// come (at once, or one every `pieceMs` as a model writes), then the closing response.
class ChatBenchProvider : public BaseAIProvider {
public:
    explicit ChatBenchProvider(int pieceMs = 0) : _pieceMs(pieceMs) {}
    QCoro::Task<> initialize(AIProviderConfig) override { co_return; }
    Stream streamChat(QList<FunctionCallDefinition>, QList<ChatMessage>, QString) override {
        // 500 pieces and the closing response make 501 items per reply, the divisor of the
        // per-chunk counters below.
        for (int i = 0; i < 500; ++i) {
            auto reading = QCoro::sleepFor(std::chrono::milliseconds(_pieceMs));
            co_await std::move(reading);
            StreamChatResponse piece = StreamChatResponse::text(QStringLiteral("第%1段，继续输出内容 ").arg(i));
            co_yield piece;
        }
        StreamChatResponse done = StreamChatResponse::done();
        co_yield done;
    }
    QCoro::Task<std::optional<QString>> simpleChat(QString, QString) override { co_return std::nullopt; }

private:
    int _pieceMs;
};

// Counts the paint passes (the paint events of one turn of the event loop are one pass) and the
// layout requests. With ZORV_BENCH_EVENTS set it also prints them by the receiver's class.
class ChatBenchPaints : public QObject {
public:
    // A filter on the application object sees the events of every object in its thread, so no
    // widget has to be registered. The counters run on for the object's lifetime, and readers must
    // take differences.
    ChatBenchPaints() { qApp->installEventFilter(this); }
    ~ChatBenchPaints() override {
        qApp->removeEventFilter(this);
        if (qEnvironmentVariableIsSet("ZORV_BENCH_EVENTS"))
            for (auto it = _byClass.cbegin(); it != _byClass.cend(); ++it)
                fprintf(stderr, "%8d %s\n", it.value(), it.key().constData());
    }
    int passes = 0, paints = 0, layoutRequests = 0, resizes = 0;

protected:
    // Returns false on each path, so events are counted but still reach their receivers.
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::LayoutRequest && type != QEvent::Resize)
            return false;
        static const bool byClass = qEnvironmentVariableIsSet("ZORV_BENCH_EVENTS");
        // The key joins event kind, class and object name. A receiver without a name also gets its
        // parent's class and name, which tells apart the many unnamed widgets of one class.
        if (byClass)
            ++_byClass[QByteArray(type == QEvent::Paint ? "paint " : type == QEvent::Resize ? "resize " : "layout ") +
                       watched->metaObject()->className() + ' ' + watched->objectName().toUtf8() +
                       (watched->objectName().isEmpty() && watched->parent()
                            ? QByteArray(" in ") + watched->parent()->metaObject()->className() + ' ' +
                                  watched->parent()->objectName().toUtf8()
                            : QByteArray())];
        if (type == QEvent::LayoutRequest) {
            ++layoutRequests;
            return false;
        }
        if (type == QEvent::Resize) {
            ++resizes;
            return false;
        }
        ++paints;
        // The first paint event opens a pass, and the queued call closes it once control is back
        // in the event loop. Five widgets painted in one turn thus add 5 to paints and 1 to
        // passes. Calling the lambda directly would make each paint event its own pass.
        if (!_inPass) {
            _inPass = true;
            ++passes;
            QMetaObject::invokeMethod(this, [this] { _inPass = false; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool _inPass = false;
    QHash<QByteArray, int> _byClass;
};

// Fills the message list directly and saves it once, instead of sending messages one by one. Even
// positions stay user messages and odd ones become the assistant's, so 2,000 messages are 1,000 of
// each.
ChatSessionPtr chatBenchSession(ChatServiceImpl &service, int count) {
    ChatSessionPtr s = test::run(service.createSession());
    s->title = QStringLiteral("基准会话");
    for (int i = 0; i < count; ++i) {
        ChatMessage m = ChatMessage::user(QStringLiteral("第%1条消息：把项目周报里的风险项整理成表格 😀").arg(i));
        if (i % 2)
            m.role = ChatMessageRole::assistant;
        // The session id in front keeps message ids distinct between two conversations with the
        // same positions.
        m.id = s->id + QStringLiteral("_m") + QString::number(i);
        s->messages.append(m);
    }
    test::run(service.saveSessionHistory(s));
    return s;
}

// Prepares the services a chat screen reads, in an order that matters: the space becomes current
// and old service instances are dropped before the service for this space is fetched. The member
// space is constructed before the body uses its id, and destroyed after the destructor has reset
// the chat service.
struct ChatBenchScreen {
    bench::BenchSpace space;
    ChatServiceImpl *service;
    ChatBenchScreen() {
        installAssistantChatParts();
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        ChatService::resetForTests();
        ContextService::instance().resetForTests();
        // The cast is unchecked, so it relies on forSpace handing out a ChatServiceImpl.
        service = static_cast<ChatServiceImpl *>(&ChatService::forSpace(space.id));
        test::run(service->getSessions());
    }
    ~ChatBenchScreen() { ChatService::resetForTests(); }
    // The caller owns the returned view and must delete it before this object goes. It must also
    // have set a current session that has messages, because the wait below ends when bubbles
    // exist.
    DesktopAIChatView *open() {
        QWidget *w = buildDesktopAIChatScreen();
        w->resize(1000, 800);
        w->show();
        auto *view = static_cast<DesktopAIChatView *>(w);
        bench::waitUntil([&] { return view->sessionView() && !view->sessionView()->bubbles().isEmpty(); });
        return view;
    }
};

void BM_StreamFiveHundredChunksIntoTwoThousandMessages(benchmark::State &state) {
    QuietChatConsole quiet;
    // ZORV_BENCH_ROW_PICTURES=0 paints moved rows afresh instead of from their kept pictures.
    if (const QByteArray pictures = qgetenv("ZORV_BENCH_ROW_PICTURES"); !pictures.isEmpty())
        ChatMessageList::setKeepsPicturesForTests(pictures != "0");
    ChatBenchScreen f;
    const ChatSessionPtr s = chatBenchSession(*f.service, 2000);
    test::run(f.service->setCurrentSession(s->id));
    // The provider is in place before the screen opens, so the replies come from the local
    // generator.
    f.service->setProviderForTests(std::make_shared<ChatBenchProvider>(int(state.range(0))));
    DesktopAIChatView *view = f.open();
    ChatSessionController *c = view->chatController()->getCurrentSessionController();
    double uiSeconds = 0, wallSeconds = 0;
    int replies = 0;
    ChatMessageList *list = view->sessionView()->messageList();
    // Created after the screen is open, which keeps the events of the first display out of the
    // counts.
    ChatBenchPaints paints;
    int passes = 0, paintEvents = 0, relayouts = 0, layoutRequests = 0, resizes = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        // CPU time of this thread leaves out the waits between pieces and the work of other
        // threads; the wall clock beside it includes both.
        const double cpu0 = bench::threadSeconds();
        const int relayouts0 = list->relayouts();
        // Copies the running totals in the order passes, layout requests, resizes, paint events.
        // The std::get indexes below depend on that order.
        const auto counted = std::make_tuple(paints.passes, paints.layoutRequests, paints.resizes, paints.paints);
        test::run(c->streamMessage(QStringLiteral("继续")));
        uiSeconds += bench::threadSeconds() - cpu0;
        wallSeconds += wall.nsecsElapsed() / 1e9;
        relayouts += list->relayouts() - relayouts0;
        passes += paints.passes - std::get<0>(counted);
        layoutRequests += paints.layoutRequests - std::get<1>(counted);
        resizes += paints.resizes - std::get<2>(counted);
        paintEvents += paints.paints - std::get<3>(counted);
        ++replies;
        // Back to 2,000 messages for the next reply.
        state.PauseTiming();
        // Cuts off the question and the reply just added, so each iteration starts from the same
        // length. The own clocks were read before this point, and the pause keeps the work out of
        // the library's time too.
        s->messages = s->messages.mid(0, 2000);
        test::run(f.service->saveSessionHistory(s));
        // Lets pending work finish here, so it is not charged to the next reply.
        bench::settle();
        state.ResumeTiming();
    }
    // Three replies make 1,503 chunks, so 1.503 seconds of thread time in total would show as 1 ms
    // per chunk.
    state.counters["ui_ms_per_chunk"] = uiSeconds * 1000 / (replies * 501.0);
    state.counters["wall_ms_per_chunk"] = wallSeconds * 1000 / (replies * 501.0);
    state.counters["row_pictures"] = ChatMessageList::keepsPictures() ? 1 : 0;
    state.counters["paint_passes_per_chunk"] = passes / (replies * 501.0);
    // Widgets painted, each paint event counted (a pass paints the new row's parts, the finished
    // row's and the typing indicator's).
    state.counters["paint_events_per_chunk"] = paintEvents / (replies * 501.0);
    state.counters["relayouts_per_chunk"] = relayouts / (replies * 501.0);
    state.counters["layout_requests_per_chunk"] = layoutRequests / (replies * 501.0);
    state.counters["resizes_per_chunk"] = resizes / (replies * 501.0);
    delete view;
    // Clears the override, which is static and would otherwise carry over into the benchmarks that
    // run afterwards.
    ChatMessageList::setKeepsPicturesForTests(std::nullopt);
}
// With 20 ms between pieces one reply waits for about 500 × 20 ms, or 10 seconds. The fixed count
// of three iterations keeps the library from choosing its own.
BENCHMARK(BM_StreamFiveHundredChunksIntoTwoThousandMessages)
    ->Arg(0)
    ->Arg(20)
    ->ArgName("pieceMs")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_FirstPaintOfTwoThousandMessages(benchmark::State &state) {
    QuietChatConsole quiet;
    ChatBenchScreen f;
    const ChatSessionPtr s = chatBenchSession(*f.service, 2000);
    test::run(f.service->setCurrentSession(s->id));
    for (auto _ : state) {
        // The timed part covers building the screen, showing it and waiting for the first bubbles,
        // not just the painting.
        DesktopAIChatView *view = f.open();
        // repaint paints before it returns, whereas update would leave the work to a later turn,
        // outside the measured part.
        view->repaint();
        state.PauseTiming();
        // Teardown and whatever it leaves pending happen with the timer stopped, so they do not
        // count towards the next first paint.
        delete view;
        bench::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintOfTwoThousandMessages)->Unit(benchmark::kMillisecond);

void BM_SwitchBetweenTwoConversationsOfTwoThousand(benchmark::State &state) {
    QuietChatConsole quiet;
    ChatBenchScreen f;
    const ChatSessionPtr a = chatBenchSession(*f.service, 2000);
    const ChatSessionPtr b = chatBenchSession(*f.service, 2000);
    test::run(f.service->setCurrentSession(a->id));
    DesktopAIChatView *view = f.open();
    // Has to match the session on screen: conversation a is open, so the first switch goes to b.
    // Otherwise an iteration would switch to the conversation already shown.
    bool toB = true;
    for (auto _ : state) {
        const QString target = toB ? b->id : a->id;
        test::run(view->chatController()->switchSession(target));
        // Bubbles alone prove nothing here, because the previous conversation has them too; the
        // session id shows that the new one has taken its place.
        bench::waitUntil([&] {
            return view->sessionView() && view->sessionView()->sessionController()->sessionId() == target &&
                   !view->sessionView()->bubbles().isEmpty();
        });
        view->repaint();
        toB = !toB;
    }
    delete view;
}
BENCHMARK(BM_SwitchBetweenTwoConversationsOfTwoThousand)->Unit(benchmark::kMillisecond);

} // namespace

// The screens are widgets, which need a QApplication and not just a core or GUI application
// object.
int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
