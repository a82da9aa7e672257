// The chat message bubble at size: a reply streamed to 8,000 characters at 50 deltas a second
// into one bubble, in the plain and in the employee style (UI-thread CPU per delta and the
// longest turn of the event loop, which stands for the longest frame), each delta followed by
// a paint of the whole window or by the paint of what it changed, and the first paint of
// 200 Markdown bubbles through the assistant's lazy list (the first frame, and the frame with
// the visible bubbles' Markdown laid out). The streaming bench also reports the CPU of a paint
// pass that shows a new reading of the reply and of one between readings (the band's frames).
// The band's frames alone: the UI-thread CPU of one frame over a long streaming reply that
// stays, all in (the frame timer, the band's repaint and its paint pass).
#include "bench_space.h"
#include "cjk_markdown_reply.h"
#include "testsupport/bench_main.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/desktop/chat/chat_message_list.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/log_util.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPaintEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace zorv;

namespace {

struct BubbleBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~BubbleBenchQuiet() { LogUtil::setSink(previous); }
};

// The program's theme font for the application, as the program sets it at its start (the
// replies' CJK text is laid out in it, not in a fallback of the platform's default font).
struct BubbleBenchThemeFont {
    QFont previous = QApplication::font();
    BubbleBenchThemeFont() {
        test::run(themeService().init());
        QApplication::setFont(AppTheme::build(themeService(), AppTheme::platformBrightness()).font());
    }
    ~BubbleBenchThemeFont() { QApplication::setFont(previous); }
};

// The area a widget's paints covered, and how often it was painted.
struct BubbleBenchPaints : QObject {
    qint64 area = 0;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                area += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// The conversation's scroll area, timing the paint passes the event loop runs in it (UI-thread CPU).
struct BubbleBenchWindow : QScrollArea {
    std::function<void(double)> painted;
    bool event(QEvent *event) override {
        if (event->type() != QEvent::UpdateRequest || !painted)
            return QScrollArea::event(event);
        const double cpu0 = bench::threadSeconds();
        const bool done = QScrollArea::event(event);
        painted(bench::threadSeconds() - cpu0);
        return done;
    }
};

// Keeps the bubbles' Markdown controllers as a conversation's controller does.
class BubbleBenchController : public ChatBubbleController {
public:
    QCoro::Task<> sendMessage(QString) override { co_return; }
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override {
        auto &slot = _cache[key];
        if (!slot)
            slot = create();
        return slot;
    }
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override {
        return _cache.value(key);
    }
    ChatDecisionController *decisions() override { return nullptr; }

private:
    QHash<QString, std::shared_ptr<MarkdownViewerController>> _cache;
};

// Each turn of the event loop, from waking to sleeping, its longest kept in `longest` (ms) until
// stopped.
struct BubbleBenchTurns {
    QElapsedTimer awake;
    QMetaObject::Connection woke, sleeps;
    explicit BubbleBenchTurns(double &longest) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        woke = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { awake.start(); });
        sleeps = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this, &longest] {
            if (awake.isValid())
                longest = std::max(longest, awake.nsecsElapsed() / 1e6);
            awake.invalidate();
        });
    }
    void stop() {
        QObject::disconnect(woke);
        QObject::disconnect(sleeps);
    }
    ~BubbleBenchTurns() { stop(); }
};

// A streaming reply's bubble in a conversation's scroll area that follows its end (in a bare
// window the window grew with the text, and every delta painted all of it again), with the
// conversations' own thin scroll bar, as the hosts have it; shown and settled.
struct BubbleBenchConversation {
    BubbleBenchController controller;
    BubbleBenchWindow window;
    ChatMessageBubbleInputs in;
    ChatMessageBubble *bubble = nullptr;
    explicit BubbleBenchConversation(bool employee) {
        window.resize(900, 900);
        window.setWidgetResizable(true);
        window.setFrameShape(QFrame::NoFrame);
        window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        makeThinScrollBars(&window);
        QScrollBar *bar = window.verticalScrollBar();
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int most) { bar->setValue(most); });
        auto *rows = new QWidget;
        auto *box = new QVBoxLayout(rows);
        ChatMessage m = ChatMessage::user(QString());
        m.role = ChatMessageRole::assistant;
        m.isStreaming = true;
        in.message = m;
        in.controller = &controller;
        in.isStreamingMessage = true;
        in.isBusy = true;
        in.employeeStyle = employee;
        in.maxWidthFactor = employee ? 0.78 : 0.72;
        bubble = new ChatMessageBubble(in);
        box->addWidget(bubble);
        box->addStretch();
        window.setWidget(rows);
        window.show();
        bench::settle();
    }
};

// A short reply streamed into a bubble of the style before the measured runs, so that they do not
// count what the process does once (its first text view, the fonts' first glyphs, the first calls
// into the libraries): in the program the conversation's earlier messages did that.
void bubbleBenchWarmUp(const QString &full, bool employee) {
    BubbleBenchConversation conversation(employee);
    ChatMessageBubbleInputs &in = conversation.in;
    for (int i = 1; i <= 12; ++i) {
        in.message.streamingContent = in.message.content = full.left(i * 50);
        if (i == 12) {
            in.message.isStreaming = false;
            in.isStreamingMessage = in.isBusy = false;
        }
        ChatMessageBubbleInputs next = in;
        conversation.bubble->setInputs(std::move(next));
        conversation.window.repaint();
        bench::settle(20);
    }
    bench::settle(150);
}

void BM_StreamEightThousandCharactersIntoOneBubble(benchmark::State &state) {
    BubbleBenchQuiet quiet;
    bench::BenchSpace space;
    BubbleBenchThemeFont font;
    const bool employee = state.range(0) == 1;
    const bool askedFrame = state.range(1) == 1;
    const QString full = bench::cjkMarkdownReply(8000);
    constexpr int kDeltas = 160; // 50 characters each, one every 20 ms
    double cpuPerDelta = 0, longestTurnMs = 0, paintedPerDelta = 0, paintsPerDelta = 0;
    struct Passes {
        double seconds = 0;
        int count = 0;
        void add(double s) {
            seconds += s;
            ++count;
        }
        double ms() const { return count ? seconds * 1000 / count : 0; }
    } readingPaints, framePaints;
    int runs = 0;
    bubbleBenchWarmUp(full, employee);
    for (auto _ : state) {
        BubbleBenchConversation conversation(employee);
        BubbleBenchWindow &window = conversation.window;
        ChatMessageBubbleInputs &in = conversation.in;
        ChatMessageBubble *bubble = conversation.bubble;
        // What the card under the text paints: the band's frames and the readings.
        BubbleBenchPaints painted;
        bubble->card()->installEventFilter(&painted);
        double cpu = 0;
        double longest = 0;
        // The paint passes that show a new text (a reading of the reply) and the others (the
        // band's frames while the text stays).
        qsizetype shownLength = -1;
        window.painted = [&](double seconds) {
            BubbleTextContent *text = bubble->textContent();
            const qsizetype length = text ? text->shownText().size() : -1;
            (length != shownLength ? readingPaints : framePaints).add(seconds);
            shownLength = length;
        };
        BubbleBenchTurns turns(longest);
        for (int i = 1; i <= kDeltas; ++i) {
            QElapsedTimer turn;
            turn.start();
            const double cpu0 = bench::threadSeconds();
            in.message.streamingContent = full.left(i * 50);
            in.message.content = in.message.streamingContent;
            if (i == kDeltas) {
                in.message.isStreaming = false;
                in.isStreamingMessage = in.isBusy = false;
            }
            ChatMessageBubbleInputs next = in;
            bubble->setInputs(std::move(next));
            // The frame this delta asks for: the whole window painted, or (`askedFrame`) only
            // what the delta marked for repainting, painted by the event loop below.
            if (!askedFrame)
                window.repaint();
            cpu += bench::threadSeconds() - cpu0;
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            // The rest of the 20 ms goes to the event loop (timers, the Markdown rebuilds), which
            // sleeps while nothing is due; each of its turns, from waking to sleeping, counts as one.
            const int rest = std::max(1, 20 - int(turn.elapsed()));
            QEventLoop idle;
            QTimer::singleShot(rest, &idle, &QEventLoop::quit);
            const double c0 = bench::threadSeconds();
            idle.exec();
            cpu += bench::threadSeconds() - c0;
        }
        // The end's rebuild (the finished reply is cut at a sentence, with its read-all strip),
        // laid out and painted.
        const double c0 = bench::threadSeconds();
        const bool ended = bench::waitUntil([&] {
            BubbleTextContent *text = bubble->textContent();
            if (!text || !text->readAllStrip())
                return false;
            if (employee)
                return text->markdownView() && text->markdownView()->markdownText() == text->shownText();
            MarkdownContentViewerView *viewer = text->viewerView();
            MarkdownViewerController *c = viewer ? viewer->viewerController() : nullptr;
            return c && c->ready() && c->contentHeight() && c->content() == text->shownText();
        });
        if (!ended)
            state.SkipWithError("the finished reply was not shown");
        window.repaint();
        cpu += bench::threadSeconds() - c0;
        window.painted = nullptr;
        turns.stop();
        bubble->card()->removeEventFilter(&painted);
        cpuPerDelta += cpu * 1000 / kDeltas;
        paintedPerDelta += double(painted.area) / 1000 / kDeltas;
        paintsPerDelta += double(painted.paints) / kDeltas;
        longestTurnMs = std::max(longestTurnMs, longest);
        ++runs;
    }
    state.counters["ui_cpu_ms_per_delta"] = cpuPerDelta / runs;
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["card_kpx_painted_per_delta"] = paintedPerDelta / runs;
    state.counters["card_paints_per_delta"] = paintsPerDelta / runs;
    state.counters["reading_paint_ms"] = readingPaints.ms();
    state.counters["frame_paint_ms"] = framePaints.ms();
}
BENCHMARK(BM_StreamEightThousandCharactersIntoOneBubble)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"employeeStyle", "askedFrame"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The end of a streamed employee reply alone: the turn that rebuilds the finished reply cut with
// its read-all strip (the long view goes, the cut one is laid out), and the paint after it.
void BM_EndOfAStreamedEmployeeReply(benchmark::State &state) {
    BubbleBenchQuiet quiet;
    bench::BenchSpace space;
    BubbleBenchThemeFont themeFont;
    const int shown = int(state.range(0));
    const QString full = bench::cjkMarkdownReply(shown);
    double turnMs = 0, longestMs = 0, cpuMs = 0;
    int runs = 0;
    for (auto _ : state) {
        BubbleBenchConversation conversation(true);
        ChatMessageBubbleInputs &in = conversation.in;
        ChatMessageBubble *bubble = conversation.bubble;
        for (int at = 500; at < shown + 500; at += 500) {
            in.message.streamingContent = full.left(std::min(at, shown));
            in.message.content = in.message.streamingContent;
            ChatMessageBubbleInputs next = in;
            bubble->setInputs(std::move(next));
            bench::settle(120);
        }
        const bool read = bench::waitUntil([&] {
            BubbleTextContent *text = bubble->textContent();
            return text && text->markdownView() && text->shownText().size() == shown &&
                   text->markdownView()->markdownText() == text->shownText();
        });
        if (!read) {
            state.SkipWithError("the reply was not shown");
            break;
        }
        bench::settle(50);
        // The end: one turn of the UI thread, then what the event loop does until the cut shows.
        double longest = 0;
        BubbleBenchTurns turns(longest);
        QElapsedTimer turn;
        turn.start();
        const double cpu0 = bench::threadSeconds();
        in.message.isStreaming = false;
        in.isStreamingMessage = in.isBusy = false;
        ChatMessageBubbleInputs last = in;
        bubble->setInputs(std::move(last));
        const double turnOnly = turn.nsecsElapsed() / 1e6;
        bench::settle(60);
        const double cpu = bench::threadSeconds() - cpu0;
        turns.stop();
        BubbleTextContent *text = bubble->textContent();
        if (!text || !text->readAllStrip()) {
            state.SkipWithError("the finished reply was not cut");
            break;
        }
        turnMs += turnOnly;
        longestMs = std::max({longestMs, longest, turnOnly});
        cpuMs += cpu * 1000;
        ++runs;
    }
    runs = std::max(runs, 1);
    state.counters["set_inputs_ms"] = turnMs / runs;
    state.counters["longest_turn_ms"] = longestMs;
    state.counters["ui_cpu_ms"] = cpuMs / runs;
}
BENCHMARK(BM_EndOfAStreamedEmployeeReply)->Arg(8000)->ArgNames({"characters"})->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SweepBandFramesOverALongReply(benchmark::State &state) {
    BubbleBenchQuiet quiet;
    bench::BenchSpace space;
    const int shown = int(state.range(0));
    const QString full = bench::cjkMarkdownReply(shown);
    double cpuPerFrame = 0, paintPerFrame = 0, passesPerFrame = 0, tintedPerFrame = 0, alonePerFrame = 0;
    int runs = 0;
    for (auto _ : state) {
        BubbleBenchConversation conversation(true);
        BubbleBenchWindow &window = conversation.window;
        ChatMessageBubbleInputs &in = conversation.in;
        ChatMessageBubble *bubble = conversation.bubble;
        // The reply streamed as the streaming bench does, to `shown` characters, then left as it is
        // (still busy: the band runs).
        for (int at = 50; at < shown + 50; at += 50) {
            in.message.streamingContent = full.left(std::min(at, shown));
            in.message.content = in.message.streamingContent;
            ChatMessageBubbleInputs next = in;
            bubble->setInputs(std::move(next));
            QEventLoop idle;
            QTimer::singleShot(20, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const bool read = bench::waitUntil([&] {
            BubbleTextContent *text = bubble->textContent();
            return text && text->markdownView() && text->markdownView()->markdownText() == text->shownText() &&
                   text->shownText().size() == shown;
        });
        if (!read)
            state.SkipWithError("the reply was not shown");
        bench::settle(200);
        BubbleTextContent *text = bubble->textContent();
        auto *mask = text && text->markdownView() ? qobject_cast<AnimatedSweepMask *>(text->markdownView()->parentWidget())
                                                  : nullptr;
        if (!mask) {
            state.SkipWithError("no sweep band");
            break;
        }
        int frames = 0, passes = 0;
        double paint = 0;
        const QMetaObject::Connection counted =
            QObject::connect(mask->animation(), &StatusAnimation::frame, [&frames] { ++frames; });
        window.painted = [&](double seconds) {
            paint += seconds;
            ++passes;
        };
        const qint64 tinted0 = mask->effect()->tintedArea();
        const int alone0 = mask->framesAlone();
        const double cpu0 = bench::threadSeconds();
        QEventLoop idle;
        QTimer::singleShot(1500, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = bench::threadSeconds() - cpu0;
        window.painted = nullptr;
        QObject::disconnect(counted);
        frames = std::max(frames, 1);
        cpuPerFrame += cpu * 1000 / frames;
        paintPerFrame += paint * 1000 / frames;
        passesPerFrame += double(passes) / frames;
        tintedPerFrame += double(mask->effect()->tintedArea() - tinted0) / 1000 / frames;
        alonePerFrame += double(mask->framesAlone() - alone0) / frames;
        ++runs;
    }
    runs = std::max(runs, 1);
    state.counters["ui_cpu_ms_per_frame"] = cpuPerFrame / runs;
    state.counters["paint_ms_per_frame"] = paintPerFrame / runs;
    state.counters["passes_per_frame"] = passesPerFrame / runs;
    state.counters["tinted_kpx_per_frame"] = tintedPerFrame / runs;
    // The share of frames painted without the views under the band.
    state.counters["painted_alone_per_frame"] = alonePerFrame / runs;
}
BENCHMARK(BM_SweepBandFramesOverALongReply)->Arg(3000)->Arg(8000)->ArgName("shownChars")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstPaintOfTwoHundredMarkdownBubbles(benchmark::State &state) {
    BubbleBenchQuiet quiet;
    bench::BenchSpace space;
    BubbleBenchThemeFont font;
    installAssistantChatParts();
    double readyMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The assistant's list over 200 replies (no session controller: each bubble keeps
        // its own Markdown state).
        ChatMessageList list(&ChatViewSlots::makeBubble, [](const ChatBubbleSettings &, const ChatBubbleSettings &) {
            return false;
        });
        list.resize(900, 800);
        QList<ChatBubbleSettings> rows;
        for (int i = 0; i < 200; ++i) {
            // Made with its message: a default message moved over warned (a false "may be used
            // uninitialized" of g++ 12 at -O2 on the empty optionals' storage).
            ChatBubbleSettings s{ChatMessage::user(bench::cjkMarkdownReply(200 + (i % 5) * 60))};
            s.message.id = QStringLiteral("b%1").arg(i);
            if (i % 2)
                s.message.role = ChatMessageRole::assistant;
            s.showAvatar = i % 2;
            rows.append(s);
        }
        list.setRows(rows);
        list.show();
        QPixmap frame = list.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Until the visible bubbles' Markdown is laid out and painted again.
        bench::waitUntil([&] {
            for (ChatBubbleWidget *b : list.bubbles()) {
                ChatMessageBubble *bubble = assistantBubbleOf(b);
                BubbleTextContent *text = bubble ? bubble->textContent() : nullptr;
                MarkdownContentViewerView *viewer = text ? text->viewerView() : nullptr;
                if (viewer && (!viewer->viewerController() || !viewer->viewerController()->ready()))
                    return false;
            }
            return true;
        });
        QPixmap ready = list.grab();
        benchmark::DoNotOptimize(ready.cacheKey());
        readyMs += clock.nsecsElapsed() / 1e6;
        ++runs;
        state.counters["bubbles_made"] = list.bubblesMade();
    }
    state.counters["ready_ms"] = readyMs / runs;
}
BENCHMARK(BM_FirstPaintOfTwoHundredMarkdownBubbles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
