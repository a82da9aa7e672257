// The design kit's drawing costs: a background pattern replayed over a full-HD page, each
// pattern recorded at the size a grown page records, 200 cached Lucide icons painted, the
// cards' shadows copied from their kept pictures and the thin scroll bar painted.
#include "kit/theme/desktop_theme_context.h"
#include "kit/container/pattern_container.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

PatternType benchPattern(const benchmark::State &state) { return PatternTypes::all().at(int(state.range(0))); }

void benchLabel(benchmark::State &state) { state.SetLabel(PatternTypes::name(benchPattern(state)).toStdString()); }

// The recorded picture of a page of 1920 × 1080 (2880 × 1620) replayed into the page, clipped
// to the picture: every drawing command runs again.
void BM_PatternPictureReplay1920x1080(benchmark::State &state) {
    PatternCache cache;
    cache.update(QSizeF(1920, 1080), benchPattern(state), 20, PatternColours::forBrightness(Brightness::light));
    QImage page(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&page);
        cache.replay(p);
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    benchLabel(state);
}
BENCHMARK(BM_PatternPictureReplay1920x1080)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// A paint of a 1920 × 1080 pattern container once its replay is kept: what every frame costs
// (the replay itself is made once per recording and size, off the UI thread).
void BM_PatternContainerPaint1920x1080(benchmark::State &state) {
    PatternContainer container({nullptr, benchPattern(state), 20, QColor(0xFFF7F7F8)});
    container.resize(1920, 1080);
    QImage page(1920, 1080, QImage::Format_RGB32);
    container.render(&page, QPoint(), QRegion(), QWidget::RenderFlags()); // records, replays on a worker
    while (!container.isRasterReady()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        container.render(&page, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    for (auto _ : state) {
        container.render(&page, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(page.constBits());
    }
    benchLabel(state);
}
BENCHMARK(BM_PatternContainerPaint1920x1080)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// Recording a pattern at 2400 × 1575, the picture of a page grown to 1600 × 1050.
void BM_PatternRecord2400x1575(benchmark::State &state) {
    const QColor colour = PatternColours::forBrightness(Brightness::light).pattern;
    for (auto _ : state) {
        auto picture = createPatternPicture(QSizeF(2400, 1575), benchPattern(state), colour, 20);
        benchmark::DoNotOptimize(picture);
    }
    benchLabel(state);
}
BENCHMARK(BM_PatternRecord2400x1575)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

const QStringList &benchIconNames() {
    static const QStringList names = {
        QStringLiteral("x"),           QStringLiteral("plus"),         QStringLiteral("trash-2"),
        QStringLiteral("pencil"),      QStringLiteral("copy"),         QStringLiteral("search"),
        QStringLiteral("settings"),    QStringLiteral("file"),         QStringLiteral("file-text"),
        QStringLiteral("refresh-cw"),  QStringLiteral("cloud-sync"),   QStringLiteral("cloud-off"),
        QStringLiteral("cloud-upload"), QStringLiteral("cloud-download"), QStringLiteral("list-todo"),
        QStringLiteral("list-checks"), QStringLiteral("circle-check"), QStringLiteral("ellipsis"),
        QStringLiteral("ellipsis-vertical"), QStringLiteral("chevron-down"), QStringLiteral("chevron-up"),
        QStringLiteral("arrow-left"),  QStringLiteral("arrow-right"),  QStringLiteral("play"),
        QStringLiteral("square"),      QStringLiteral("hand"),         QStringLiteral("eraser"),
        QStringLiteral("folder"),      QStringLiteral("tags"),         QStringLiteral("inbox"),
        QStringLiteral("user"),        QStringLiteral("mail"),         QStringLiteral("log-in"),
        QStringLiteral("archive"),     QStringLiteral("triangle-alert"), QStringLiteral("circle-x"),
        QStringLiteral("mouse-pointer-2"), QStringLiteral("layout-grid"), QStringLiteral("list"),
        QStringLiteral("chart-line")};
    return names;
}

// 200 icons (40 names × 5 colours, 18 px) already in the cache, painted into a window-sized image.
void BM_200CachedIconsPainted(benchmark::State &state) {
    const QList<QColor> colours = {QColor(0xFF5F6368), QColor(0xFF191919), QColor(0xFF2F7ED8), QColor(0xFFBF3F3F),
                                   QColor(0xFF9AA0A6)};
    QList<LucideIconRequest> requests;
    for (const QColor &c : colours)
        for (const QString &name : benchIconNames()) {
            LucideIconRequest r;
            r.name = name;
            r.size = 18;
            r.color = c;
            requests.append(r);
        }
    QImage window(1200, 800, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    {
        QPainter warm(&window);
        for (const auto &r : requests)
            LucideIconRenderer::paint(warm, QRectF(0, 0, 18, 18), r);
    }
    for (auto _ : state) {
        QPainter p(&window);
        for (int i = 0; i < requests.size(); ++i)
            LucideIconRenderer::paint(p, QRectF((i % 40) * 28, (i / 40) * 28, 18, 18), requests[i]);
        p.end();
        benchmark::DoNotOptimize(window.constBits());
    }
    state.SetLabel(std::to_string(requests.size()) + " icons");
}
BENCHMARK(BM_200CachedIconsPainted)->Unit(benchmark::kMicrosecond);

// One icon drawn from its SVG (a cache miss), for comparison.
void BM_IconRenderedFromSvg(benchmark::State &state) {
    LucideIconRequest r;
    r.name = QStringLiteral("cloud-download");
    r.size = 18;
    r.color = QColor(0xFF5F6368);
    for (auto _ : state) {
        LucideIconRenderer::clearCache();
        benchmark::DoNotOptimize(LucideIconRenderer::pixmap(r));
    }
}
BENCHMARK(BM_IconRenderedFromSvg)->Unit(benchmark::kMicrosecond);

// The shadows of 200 chat cards of a few heights at fractional places, as a conversation
// paints them: every one copied from a kept picture (after the first frame).
void BM_200CardShadowsFromKeptPictures(benchmark::State &state) {
    const BoxShadow shadow{QColor(0x47, 0x72, 0x87, 41), QPointF(0, 2), 9, 0};
    QImage page(1200, 900, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    const auto frame = [&] {
        QPainter p(&page);
        for (int i = 0; i < 200; ++i)
            paintBoxShadow(p, QRectF(20 + (i % 4) * 290 + 0.25 * (i % 3), 10 + (i / 4) * 17.5, 260, 60 + (i % 5) * 40), 12,
                           shadow);
    };
    frame();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_200CardShadowsFromKeptPictures)->Unit(benchmark::kMicrosecond);

// The thin bar of a 900-high conversation painted as a frame paints it, under a parent with a
// style sheet as the application window has one.
void BM_ThinScrollBarPaint(benchmark::State &state) {
    QWidget window;
    window.setStyleSheet(QStringLiteral("QMenu, QDialog { border: 1px solid #ddd; }"));
    window.resize(900, 900);
    auto *area = new QScrollArea(&window);
    area->setGeometry(window.rect());
    auto *content = new QWidget;
    content->setFixedSize(880, 40000);
    area->setWidget(content);
    makeThinScrollBars(area);
    window.show();
    QApplication::processEvents();
    QScrollBar *bar = area->verticalScrollBar();
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        bar->setValue(value = (value + 97) % bar->maximum());
        image.fill(Qt::transparent);
        bar->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ThinScrollBarPaint)->Unit(benchmark::kMicrosecond);

} // namespace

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
