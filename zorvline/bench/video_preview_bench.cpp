// Note videos: scrolling a note of 30 video blocks (each frame's work, the longest stall of
// the event loop, and how many players live against how many previews are in view), and the
// time from scrolling a local clip into view to its first frame on screen.
#include "../tests/video/video_fixtures.h"
#include "testsupport/run_task.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv;

namespace {

void videoBenchPump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename F>
bool videoBenchWaitUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// How many video previews of the editor lie in its viewport now.
int videoBenchVisiblePreviews(const test::VideoTestEditor &editor, int count) {
    int visible = 0;
    const QRect viewport(editor.view->viewport()->mapToGlobal(QPoint(0, 0)), editor.view->viewport()->size());
    for (int i = 0; i < count; ++i)
        if (auto *node = editor.preview(QStringLiteral("v%1").arg(i)))
            if (auto box = node->box()->renderBox(); box && box->globalRect().intersects(viewport))
                ++visible;
    return visible;
}

} // namespace

// With players: range(0) 1; without (every preview fails at once, a placeholder): 0, the
// editor's own share of each frame.
static void BM_ScrollNoteWith30Videos(benchmark::State &state) {
    VideoPlayer::setAudioOutput(QStringLiteral("null"));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    test::writeVideoTestClip(clip);
    test::VideoTestEditor editor;
    if (state.range(0) == 0)
        editor.renderer->factory = [](const ZorvLineRichTextVideoPlaybackIdentity &)
            -> std::shared_ptr<ZorvLineRichTextVideoPlayback> { throw VideoPlayerError("no players here"); };
    editor.build(std::vector<QString>(30, clip), 3, QSize(900, 700));
    videoBenchPump(1500);
    double worstFrame = 0, worstStall = 0;
    int steps = 0, tooLong = 0, maxPlayers = 0, maxVisible = 0, overVisible = 0;
    for (auto _ : state) {
        const int maximum = editor.view->verticalScrollBar()->maximum();
        // A wheel-like scroll at 60 steps a second down the note and back up.
        std::vector<int> offsets;
        for (int y = 0; y <= maximum; y += 90)
            offsets.push_back(y);
        for (int y = maximum; y >= 0; y -= 90)
            offsets.push_back(y);
        for (int offset : offsets) {
            QElapsedTimer frame;
            frame.start();
            editor.view->jumpToScrollOffset(offset);
            editor.view->flushFrames();
            editor.view->viewport()->repaint();
            const double ms = frame.nsecsElapsed() / 1e6;
            worstFrame = std::max(worstFrame, ms);
            tooLong += ms > 16 ? 1 : 0;
            ++steps;
            // The rest of the 16 ms step goes to the event loop (opens and releases run there).
            QElapsedTimer loop;
            loop.start();
            while (loop.elapsed() < 16) {
                QElapsedTimer turn;
                turn.start();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                worstStall = std::max(worstStall, turn.nsecsElapsed() / 1e6);
            }
            const int players = VideoPlayer::liveCount();
            const int visible = videoBenchVisiblePreviews(editor, 30);
            maxPlayers = std::max(maxPlayers, players);
            maxVisible = std::max(maxVisible, visible);
            // Released previews let their players go at the next frame: one step of slack.
            overVisible += players > visible + 2 ? 1 : 0;
        }
    }
    state.counters["steps"] = steps;
    state.counters["worst_frame_ms"] = worstFrame;
    state.counters["frames_over_16ms"] = tooLong;
    state.counters["worst_loop_stall_ms"] = worstStall;
    state.counters["max_players"] = maxPlayers;
    state.counters["max_visible_previews"] = maxVisible;
    state.counters["steps_with_players_beyond_view"] = overVisible;
}
BENCHMARK(BM_ScrollNoteWith30Videos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_ScrollInToFirstFrameOfALocalClip(benchmark::State &state) {
    VideoPlayer::setAudioOutput(QStringLiteral("null"));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    test::writeVideoTestClip(clip);
    test::VideoTestEditor editor;
    // The clip below a long paragraph, out of view at first.
    editor.build({clip, clip}, 40, QSize(900, 700));
    videoBenchPump(1000);
    double worst = 0;
    for (auto _ : state) {
        editor.view->jumpToScrollOffset(0);
        videoBenchWaitUntil([&] { return VideoPlayer::liveCount() <= 1; }, 5000);
        videoBenchPump(200);
        QElapsedTimer timer;
        timer.start();
        editor.view->jumpToScrollOffset(editor.view->verticalScrollBar()->maximum());
        const bool shown = videoBenchWaitUntil(
            [&] {
                ZorvLineRichTextVideoPreviewState *s = editor.state(QStringLiteral("v1"));
                return s && s->phase() == ZorvLineVideoPreviewPhase::ready && s->videoView() &&
                       !s->videoView()->player()->currentFrame().isNull();
            },
            5000);
        editor.view->viewport()->repaint(); // the frame on screen
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!shown) {
            state.SkipWithError("the clip never showed");
            break;
        }
        worst = std::max(worst, seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ScrollInToFirstFrameOfALocalClip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One paint of a paused video with its controls, as a scroll frame paints it.
static void BM_PaintPausedVideoWithControls(benchmark::State &state) {
    VideoPlayer::setAudioOutput(QStringLiteral("null"));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    test::writeVideoTestClip(clip);
    VideoPlayer player;
    test::run(player.open(clip));
    VideoView view(&player, [](VideoView &v) {
        VideoControls c;
        c.kind = VideoControls::Kind::desktop;
        c.normal = VideoControls::defaultDesktopTheme(v);
        c.fullscreen = c.normal;
        return c;
    });
    QImage canvas(860, 484, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        player.setFrameSizeHint(QSize(860, 484));
        view.paint(painter, QRectF(0, 0, 860, 484));
    }
}
BENCHMARK(BM_PaintPausedVideoWithControls)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
