// The status animations on a settable clock: the dot pulses, the sweeping band's
// position and colours, the spinning icon, and that a frame repaints only the
// animated part.
#include "message_views_fixture.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/table/scheme_colors.h"
#include "testsupport/test_support.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace zorv;
using zorv::test::AnimationClockGuard;
using zorv::test::mvText;

namespace {

// Records the regions each watched widget paints.
class AnimationPaintRecorder : public QObject {
public:
    QHash<QWidget *, QRegion> painted;
    void watch(QWidget *w) { w->installEventFilter(this); }
    void clear() { painted.clear(); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted[static_cast<QWidget *>(watched)] += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// The colours of the pixels the text covers: those far from the window's background.
QList<QColor> coveredColors(const QImage &image, int fromX, int toX, const QColor &background) {
    QList<QColor> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, fromX); x < std::min(image.width(), toX); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            if (distance > 300)
                colors.append(c);
        }
    return colors;
}

} // namespace

TEST(StatusAnimations, DotsPeakInTurnAndRestAtTheEndsOfTheirWindow) {
    struct Case {
        int dot;
        double t;
        double opacity;
    } cases[] = {{0, 0.5, 1.0}, {1, 0.7, 1.0}, {2, 0.9, 1.0}, {0, 0.0, 0.3}, {0, 1.0, 0.3}, {1, 0.2, 0.3},
                 {2, 0.4, 0.3}, {2, 0.1, 0.3}, {0, 0.25, 0.65}, {1, 0.45, 0.65}};
    for (const Case &c : cases)
        EXPECT_NEAR(TypingIndicator::dotOpacity(c.dot, c.t), c.opacity, 1e-9) << c.dot << " at " << c.t;
}

TEST(StatusAnimations, TheValueRunsOverOneCycleFromTheFirstShowAndInputsDoNotRestartIt) {
    AnimationClockGuard clock;
    AnimatedStatusText text(mvText("同步中"));
    EXPECT_FALSE(text.animation()->isRunning());
    EXPECT_EQ(text.animation()->value(), 0);
    text.show();
    ASSERT_TRUE(text.animation()->isRunning());
    EXPECT_EQ(text.animation()->value(), 0);
    struct Step {
        int advance;
        double value;
    } steps[] = {{725, 0.5}, {725, 0.0}, {145, 0.1}, {1450 * 3, 0.1}};
    for (const Step &s : steps) {
        clock.now += s.advance;
        EXPECT_NEAR(text.animation()->value(), s.value, 1e-9) << s.advance;
    }
    text.setText(mvText("另一段文字"));
    text.setBaseColor(QColor(Qt::red));
    text.hide();
    text.show();
    EXPECT_NEAR(text.animation()->value(), 0.1, 1e-9);

    TypingIndicator typing;
    SpinningIcon spin(QStringLiteral("refresh-cw"), 16, Qt::black);
    EXPECT_EQ(typing.animation()->cycleMs(), 1200);
    EXPECT_EQ(text.animation()->cycleMs(), 1450);
    EXPECT_EQ(spin.animation()->cycleMs(), 2000);
    EXPECT_EQ(typing.statusText()->text(), mvText("AI正在思考..."));
}

TEST(StatusAnimations, TheBandLiesLeftOfTheBoxAtTheStartAndCrossesItOncePerCycle) {
    struct Case {
        double t;
        double centre;
    } cases[] = {{0, -1.35}, {0.5, 0}, {1, 1.35}, {0.25, -0.675}};
    for (const Case &c : cases)
        EXPECT_NEAR(SweepBand::centre(c.t), c.centre, 1e-9);

    // The mixed colour is the highlight at 0.82 over the base.
    const QColor mix = SweepBand::mix(QColor(0, 0, 0), QColor(255, 255, 255));
    EXPECT_NEAR(mix.redF(), 0.82, 0.01);
    EXPECT_EQ(mix.alpha(), 255);

    // Drawn: red text with a blue band over a light window; at t = 0 no covered pixel has the
    // band's blue (edges blend with the window's grey),
    // half-way the middle of the box takes the blue of the band.
    AnimationClockGuard clock;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *text = new AnimatedStatusText(QString(40, QChar(0x2588)));
    text->setBaseColor(QColor(255, 0, 0));
    text->setHighlightColor(QColor(0, 0, 255));
    QFont big = text->font();
    big.setPixelSize(20);
    text->setTextFont(big);
    layout->addWidget(text);
    window.resize(400, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor bg = window.palette().color(QPalette::Window);
    const QImage start = text->grab().toImage();
    const QList<QColor> atStart = coveredColors(start, 0, start.width(), bg);
    ASSERT_FALSE(atStart.isEmpty());
    for (const QColor &c : atStart)
        ASSERT_TRUE(c.red() > 240 && c.blue() - c.green() < 10) << c.name().toStdString(); // no blue of the band

    clock.now += 725;
    const QImage middle = text->grab().toImage();
    const int w = middle.width();
    const QList<QColor> centre = coveredColors(middle, w / 2 - 2, w / 2 + 2, bg);
    ASSERT_FALSE(centre.isEmpty());
    for (const QColor &c : centre)
        EXPECT_GT(c.blue() - c.green(), 120) << c.name().toStdString();
    for (const QColor &c : coveredColors(middle, 0, 3, bg))
        EXPECT_LT(c.blue() - c.green(), 10) << "the band has not reached the left edge";
}

TEST(StatusAnimations, StatusTextColoursFallBackToTheThemeAndLongTextIsCut) {
    AnimatedStatusText text(mvText("正在读取一个非常非常长的文件名称的内容并且分析它的结构以便继续"));
    const ColorScheme scheme = schemeOf(&text);
    EXPECT_EQ(text.effectiveBaseColor(), schemeColor(scheme.onSurfaceVariant));
    EXPECT_EQ(text.effectiveHighlightColor(), schemeColor(scheme.primary));
    text.setStyleColor(QColor(Qt::green));
    EXPECT_EQ(text.effectiveBaseColor(), QColor(Qt::green));
    text.setBaseColor(QColor(Qt::red));
    EXPECT_EQ(text.effectiveBaseColor(), QColor(Qt::red));

    text.setMaxLines(1);
    const QStringList one = text.layoutLines(120);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one.front().endsWith(QChar(0x2026))) << one.front().toStdString();
    EXPECT_LE(QFontMetrics(text.font()).horizontalAdvance(one.front()), 121);

    text.setMaxLines(2);
    text.setText(mvText("第一行\n第二行\n第三行"));
    EXPECT_EQ(text.layoutLines(400), (QStringList{mvText("第一行"), mvText("第二行…")}));
    text.setMaxLines(0);
    EXPECT_EQ(text.layoutLines(400).size(), 3);
    text.setElideMode(Qt::ElideNone);
    text.setMaxLines(1);
    text.setText(QString(200, QChar(u'字')));
    EXPECT_FALSE(text.layoutLines(100).front().contains(QChar(0x2026)));
}

TEST(StatusAnimations, TheIconTurnsOncePerTwoSeconds) {
    AnimationClockGuard clock;
    SpinningIcon icon(QStringLiteral("refresh-cw"), 32, QColor(Qt::black));
    icon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));
    struct Step {
        int advance;
        double angle;
    } steps[] = {{0, 0}, {500, 90}, {500, 180}, {1000, 0}, {250, 45}};
    for (const Step &s : steps) {
        clock.now += s.advance;
        EXPECT_NEAR(icon.angle(), s.angle, 1e-9);
    }
    // A quarter turn moves the drawn icon: the two pictures differ, a full turn brings it back.
    clock.now += 1750;
    const QImage at0 = icon.grab().toImage();
    clock.now += 500;
    const QImage at90 = icon.grab().toImage();
    clock.now += 1500;
    const QImage at360 = icon.grab().toImage();
    EXPECT_NE(at0, at90);
    EXPECT_EQ(at0, at360);
}

TEST(StatusAnimations, AFrameRepaintsOnlyTheAnimatedPart) {
    AnimationClockGuard clock;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *still = new QLabel(mvText("不动的文字"));
    auto *typing = new TypingIndicator;
    auto *label = new QLabel(mvText("被遮罩的文字"));
    auto *mask = new AnimatedSweepMask(label, Qt::gray, Qt::blue);
    auto *spin = new SpinningIcon(QStringLiteral("refresh-cw"), 20, Qt::black);
    column->addWidget(still);
    column->addWidget(typing);
    column->addWidget(mask);
    column->addWidget(spin);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(StatusAnimationFrames::instance().isRunning());

    AnimationPaintRecorder recorder;
    const QList<QWidget *> watched = {&window, still, typing, typing->dots(), typing->statusText(), mask, label, spin};
    for (QWidget *w : watched)
        recorder.watch(w);
    zorv::test::pump();
    recorder.clear();
    clock.now += 300;
    StatusAnimationFrames::instance().tickForTests();
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return recorder.painted.contains(typing->dots()) && recorder.painted.contains(typing->statusText()) &&
               recorder.painted.contains(spin) && (recorder.painted.contains(label) || recorder.painted.contains(mask));
    }));
    zorv::test::pump();
    EXPECT_FALSE(recorder.painted.contains(still));
    // What the indicator itself paints lies under its dots and its text.
    const QRegion animated = QRegion(typing->dots()->geometry()) + QRegion(typing->statusText()->geometry());
    EXPECT_TRUE((recorder.painted.value(typing) - animated).isEmpty());
    const QRegion onWindow = QRegion(typing->geometry()) + QRegion(mask->geometry()) + QRegion(spin->geometry());
    EXPECT_TRUE((recorder.painted.value(&window) - onWindow).isEmpty());
}

// A reply far taller than its window: the sweep tints what shows of it, scrolled or not,
// and only that part is drawn (the whole text was copied and tinted at every frame).
TEST(StatusAnimations, ASweepOverAChildTallerThanItsWindowTintsWhatShows) {
    AnimationClockGuard clock;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(mvText("第%1行被遮罩的文字").arg(i));
    auto *label = new QLabel(lines.join(u'\n'));
    QFont big = label->font();
    big.setPixelSize(18);
    label->setFont(big);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    auto *mask = new AnimatedSweepMask(label, QColor(0, 160, 0), QColor(0, 0, 255));
    scroll->setWidget(mask);
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_GT(mask->height(), 4 * window.height());
    for (const int at : {0, mask->height() / 2, mask->height()}) {
        SCOPED_TRACE(at);
        scroll->verticalScrollBar()->setValue(at);
        clock.now += 400;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        const QImage shown = scroll->viewport()->grab().toImage();
        int tinted = 0, untinted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                    ++untinted; // the label's own black
                else if (c.red() < 120 && (c.green() > 100 || c.blue() > 100))
                    ++tinted;
            }
        EXPECT_GT(tinted, 200);
        EXPECT_EQ(untinted, 0);
    }
}

// The band's frames over a kept picture of the child show what tinting the child's picture and
// laying it over what lies under it shows, wherever the band stands (outside its strip the
// picture in the base colour is copied with the painter's own blend).
TEST(StatusAnimations, TheBandShowsTheChildsPictureTintedOverWhatLiesUnder) {
    AnimationClockGuard clock;
    const QString text = mvText("被遮罩的文字，一行又一行\n第二行 with Latin text\n\n第四行");
    QFont big;
    big.setPixelSize(20);
    const auto makeLabel = [&] {
        auto *label = new QLabel(text);
        label->setFont(big);
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(black);
        label->setFixedSize(360, 140);
        return label;
    };
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, QColor(250, 240, 230));
    window.setPalette(ground);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(10, 10, 10, 10);
    auto *label = makeLabel();
    auto *mask = new AnimatedSweepMask(label, QColor(0, 120, 0, 180), QColor(0, 0, 255));
    // The label reports what of it changes, as the chat text does.
    mask->effect()->setReportingChild(label);
    column->addWidget(mask);
    window.resize(380, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The child's own picture, drawn by a twin without the band.
    std::unique_ptr<QLabel> twin(makeLabel());
    QImage picture(twin->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    twin->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const int step : {0, 300, 350, 300, 200, 300}) {
        clock.now += step;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        window.repaint();
        const double t = mask->effect()->t;
        SCOPED_TRACE(t);
        QImage tinted;
        SweepBand::tint(picture, picture.rect(), tinted, QRectF(picture.rect()), t, QColor(0, 120, 0, 180), QColor(0, 0, 255));
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(QColor(250, 240, 230));
        QPainter(&expected).drawImage(0, 0, tinted);
        const QRect at(label->mapTo(&window, QPoint(0, 0)), label->size());
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(at).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The band laid over a picture only where the rows' spans say the source covers it draws
// what it draws looking at every pixel: rows left bare and the ends of short rows hold nothing.
TEST(StatusAnimations, TheBandOverCoveredSpansDrawsWhatTheWholePartDraws) {
    QImage source(90, 40, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < source.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(source.scanLine(y));
        if (y % 5 == 4) {
            spans.emplace_back(source.width(), -1); // a bare row
            continue;
        }
        const int left = (y * 7) % 30, right = source.width() - 1 - (y * 11) % 40;
        for (int x = left; x <= right; ++x)
            row[x] = (x + y) % 3 ? qPremultiply(qRgba(10, 20, 30, (x * 37 + y * 11) % 256)) : 0;
        row[left] = qRgba(0, 0, 0, 255);
        row[right] = qPremultiply(qRgba(90, 60, 30, 128));
        spans.emplace_back(left, right);
    }
    const QRect part(6, 3, 70, 33);
    const std::vector<std::pair<int, int>> partSpans(spans.begin() + part.top(), spans.begin() + part.bottom() + 1);
    const QRegion clips[] = {QRegion(0, 0, 200, 100), QRegion(10, 8, 30, 20) + QRegion(50, 4, 40, 30), QRegion(0, 20, 200, 3)};
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
        for (const QRegion &clip : clips)
            for (const double t : {0.0, 0.35, 0.5, 0.8}) {
                QImage whole(120, 60, format);
                whole.fill(QColor(240, 230, 220));
                QImage spanned = whole;
                const QRectF box(-4, 0, 90, 40);
                ASSERT_TRUE(SweepBand::tintOver(source, part, whole, QPoint(9, 7), clip, box, t, QColor(0, 160, 0),
                                                QColor(0, 0, 255)));
                ASSERT_TRUE(SweepBand::tintOver(source, part, spanned, QPoint(9, 7), clip, box, t, QColor(0, 160, 0),
                                                QColor(0, 0, 255), &partSpans));
                EXPECT_EQ(spanned, whole) << t;
            }
}

// The band's pixels are what rounding each channel of the column's colour times the coverage
// gives, and laid over a picture they give what the painter's own source-over of that tinted
// picture gives: for every coverage, in rows of any length (ends that fill no group of pixels
// too), runs left bare and covered runs, over both window formats.
TEST(StatusAnimations, TheBandsPixelsAreTheColourAtTheCoverageAndBlendAsThePainterDoes) {
    QImage source(67, 23, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int y = 0; y < source.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int kind = int((x / 5 + y) % 4);
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : int((x * 31 + y * 17 + next()) % 256);
            row[x] = qPremultiply(qRgba(int(next() % 256), int(next() % 256), int(next() % 256), alpha));
        }
    }
    const QColor base(40, 160, 20, 178), highlight(20, 30, 250);
    for (const double t : {0.2, 0.5, 0.61}) {
        SCOPED_TRACE(t);
        const QRectF box(0, 0, source.width(), source.height());
        QImage tinted;
        SweepBand::tint(source, source.rect(), tinted, box, t, base, highlight);
        ASSERT_EQ(tinted.size(), source.size());
        // The colour of each column, where the source covers it whole.
        QImage solid(source.size(), QImage::Format_ARGB32_Premultiplied);
        solid.fill(Qt::white);
        QImage columns;
        SweepBand::tint(solid, solid.rect(), columns, box, t, base, highlight);
        int wrong = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb c = columns.pixel(x, 0), got = tinted.pixel(x, y);
                const int a = qAlpha(source.pixel(x, y));
                const auto times = [a](int channel) { return int(std::lround(channel * a / 255.0)); };
                wrong += got != qRgba(times(qRed(c)), times(qGreen(c)), times(qBlue(c)), times(qAlpha(c)));
            }
        EXPECT_EQ(wrong, 0);
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            QImage under(90, 40, format);
            for (int y = 0; y < under.height(); ++y)
                for (int x = 0; x < under.width(); ++x)
                    under.setPixel(x, y, qPremultiply(qRgba(int(next() % 256), int(next() % 256), int(next() % 256),
                                                            format == QImage::Format_RGB32 ? 255 : int(next() % 256))));
            QImage expected = under, shown = under;
            const QRegion clip = QRegion(5, 3, 70, 30) - QRegion(20, 10, 9, 7);
            {
                QPainter p(&expected);
                p.setClipRegion(clip);
                p.drawImage(QPoint(6, 4), tinted);
            }
            ASSERT_TRUE(SweepBand::tintOver(source, source.rect(), shown, QPoint(6, 4), clip, box, t, base, highlight));
            EXPECT_EQ(shown, expected);
        }
    }
}

// A frame of the band draws the child as it was (drawing a long reply again at every frame
// cost the most); a child that changed is drawn again and shows as a fresh one does.
TEST(StatusAnimations, AFrameOfTheBandDrawsTheChildAgainOnlyWhenItChanged) {
    AnimationClockGuard clock;
    const auto maskedWindow = [](QWidget &window, const QString &text) {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(text);
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(black);
        auto *mask = new AnimatedSweepMask(label, QColor(0, 160, 0), QColor(0, 0, 255));
        column->addWidget(mask);
        window.resize(320, 80);
        window.show();
        return mask;
    };
    const auto frame = [&] {
        clock.now += 200;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
    };
    const auto onScreen = [](QWidget &window) { return window.screen()->grabWindow(window.winId()).toImage(); };
    QWidget window;
    AnimatedSweepMask *mask = maskedWindow(window, mvText("被遮罩的文字"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame();
    const int drawn = mask->effect()->sourceDraws();
    ASSERT_GT(drawn, 0);
    const QImage before = onScreen(window);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(mask->effect()->sourceDraws(), drawn);
    EXPECT_NE(onScreen(window), before) << "the band moves";

    static_cast<QLabel *>(mask->child())->setText(mvText("换了的文字，长一些"));
    frame();
    EXPECT_GT(mask->effect()->sourceDraws(), drawn);
    frame();
    QWidget fresh;
    maskedWindow(fresh, mvText("换了的文字，长一些"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    zorv::test::pump();
    EXPECT_EQ(onScreen(window), onScreen(fresh));
}

// Across a wide text a frame repaints only the columns the band left and reaches, and what
// shows then is what a repaint of the whole window shows.
TEST(StatusAnimations, AFrameOfTheBandRepaintsOnlyItsStrip) {
    AnimationClockGuard clock;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(mvText("一行很长的被遮罩的文字，从左到右铺满整个窗口的宽度，带宽只占其中一段"));
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    auto *mask = new AnimatedSweepMask(label, QColor(0, 160, 0), QColor(0, 0, 255));
    column->addWidget(mask);
    window.resize(900, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zorv::test::pump();
    AnimationPaintRecorder recorder;
    recorder.watch(mask);
    recorder.watch(label);
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    for (const int step : {300, 60, 60, 900, 60, 480}) {
        SCOPED_TRACE(clock.now + step);
        const double before = mask->animation()->value();
        recorder.clear();
        clock.now += step;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        const QRegion strip = QRegion(mask->bandStrip(before)) + QRegion(mask->bandStrip(mask->animation()->value()));
        const QRegion painted = recorder.painted.value(mask) + recorder.painted.value(label).translated(label->pos());
        EXPECT_TRUE((painted - strip).isEmpty());
        if (!strip.isEmpty()) {
            EXPECT_FALSE(painted.isEmpty());
        }
        if (step == 60) { // a frame's move
            int covered = 0;
            for (const QRect &r : strip)
                covered += r.width() * r.height();
            EXPECT_LT(covered, mask->width() * mask->height() / 2);
        }
        const QImage framed = onScreen();
        window.repaint();
        EXPECT_EQ(framed, onScreen());
    }
}

// The typing indicator's frames repaint only the dots whose opacity changed and the columns of
// its text the band left and reaches; what shows then is what a repaint of the whole window
// shows, also for a status text of its own.
TEST(StatusAnimations, TheIndicatorsFramesRepaintOnlyWhatChangedAndShowWhatAFreshPaintShows) {
    AnimationClockGuard clock;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *typing = new TypingIndicator;
    auto *status = new AnimatedStatusText(mvText("正在同步一段较长的状态文字"));
    column->addWidget(typing);
    column->addWidget(status);
    window.resize(400, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zorv::test::pump();
    AnimationPaintRecorder recorder;
    AnimatedStatusText *text = typing->statusText();
    for (QWidget *w : {static_cast<QWidget *>(typing), typing->dots(), static_cast<QWidget *>(text),
                       static_cast<QWidget *>(status)})
        recorder.watch(w);
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    // Dot 0 brightens from the start while dots 1 and 2 rest (their v stays 0 until t 0.2 and 0.4).
    struct Step {
        int advance;
        QList<int> dots; // the dots that change
    } steps[] = {{100, {0}}, {160, {0, 1}}, {300, {0, 1, 2}}, {16, {0, 1, 2}}, {700, {0, 1, 2}}, {16, {0}}};
    for (const Step &step : steps) {
        SCOPED_TRACE(clock.now + step.advance);
        const double textBefore = text->animation()->value(), statusBefore = status->animation()->value();
        recorder.clear();
        clock.now += step.advance;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        QRegion dots;
        for (int i : step.dots)
            dots += QRect(i * 12, 0, 8, 8);
        EXPECT_EQ(recorder.painted.value(typing->dots()), dots);
        for (AnimatedStatusText *t : {text, status}) {
            const double before = t == text ? textBefore : statusBefore;
            const QRegion strip = QRegion(t->bandStrip(before)) + QRegion(t->bandStrip(t->animation()->value()));
            const QRegion painted = recorder.painted.value(t);
            EXPECT_TRUE((painted - strip).isEmpty());
            EXPECT_EQ(painted.isEmpty(), strip.isEmpty());
            if (step.advance == 16) {
                EXPECT_LT(painted.boundingRect().width(), t->width() / 2);
            }
        }
        const QImage framed = onScreen();
        window.repaint();
        EXPECT_EQ(framed, onScreen());
    }
}

// Beside content that repaints often, a painting of the window takes the indicator's frame along
// and the frame timer's ticks paint nothing while the window keeps painting; a hidden indicator
// paints no frames.
TEST(StatusAnimations, TheIndicatorsFrameJoinsAPaintingOfItsWindowAndStopsWhileHidden) {
    AnimationClockGuard clock;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *typing = new TypingIndicator;
    auto *other = new QLabel(mvText("回复的文字"));
    column->addWidget(typing);
    column->addWidget(other);
    window.resize(400, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zorv::test::pump();
    AnimationPaintRecorder recorder;
    recorder.watch(typing->dots());
    recorder.watch(other);
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };

    clock.now += 300;
    other->setText(mvText("回复的文字，多了一段"));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return recorder.painted.contains(other); }));
    zorv::test::pump();
    EXPECT_TRUE(recorder.painted.contains(typing->dots())) << "the frame joins the window's painting";
    const int frames = typing->framesPainted();
    const QImage framed = onScreen();
    window.repaint();
    EXPECT_EQ(framed, onScreen());

    // The window painted for another part just now: the ticks leave the next frame to its next
    // painting, for a while.
    recorder.clear();
    const std::int64_t framedAt = clock.now;
    for (const int after : {TypingIndicator::kFrameMs - 4, TypingIndicator::kFrameMs, TypingIndicator::kRideMs - 1}) {
        clock.now = framedAt + after;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        EXPECT_EQ(typing->framesPainted(), frames) << after;
    }
    EXPECT_FALSE(recorder.painted.contains(typing->dots()));
    clock.now = framedAt + TypingIndicator::kRideMs;
    StatusAnimationFrames::instance().tickForTests();
    zorv::test::pump();
    EXPECT_EQ(typing->framesPainted(), frames + 1);
    EXPECT_TRUE(recorder.painted.contains(typing->dots()));
    // Its own frames' paintings hold no tick back.
    for (int i = 2; i <= 4; ++i) {
        clock.now += TypingIndicator::kFrameMs;
        StatusAnimationFrames::instance().tickForTests();
        zorv::test::pump();
        EXPECT_EQ(typing->framesPainted(), frames + i);
    }
    const int ownFrames = typing->framesPainted();

    typing->hide();
    recorder.clear();
    for (int i = 0; i < 3; ++i) {
        clock.now += 100;
        StatusAnimationFrames::instance().tickForTests();
        other->setText(mvText("第%1段").arg(i));
        zorv::test::pump();
    }
    EXPECT_EQ(typing->framesPainted(), ownFrames);
    EXPECT_FALSE(recorder.painted.contains(typing->dots()));
    // Shown again it goes on where the clock is.
    typing->show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return recorder.painted.contains(typing->dots()); }));
    zorv::test::pump();
    const int shownFrames = typing->framesPainted();
    clock.now += 100;
    StatusAnimationFrames::instance().tickForTests();
    zorv::test::pump();
    EXPECT_EQ(typing->framesPainted(), shownFrames + 1);
    const QImage shown = onScreen();
    window.repaint();
    EXPECT_EQ(shown, onScreen());
}

TEST(StatusAnimations, TheFrameTimerRunsOnlyWhileAnAnimationLives) {
    const int before = StatusAnimationFrames::instance().listenerCount();
    {
        auto icon = std::make_unique<SpinningIcon>(QStringLiteral("refresh-cw"), 16, Qt::black);
        auto text = std::make_unique<AnimatedStatusText>(mvText("稍等"));
        icon->show();
        text->show();
        EXPECT_EQ(StatusAnimationFrames::instance().listenerCount(), before + 2);
        EXPECT_TRUE(StatusAnimationFrames::instance().isRunning());
        text->hide();
        text->show();
        EXPECT_EQ(StatusAnimationFrames::instance().listenerCount(), before + 2);
    }
    EXPECT_EQ(StatusAnimationFrames::instance().listenerCount(), before);
    if (before == 0) {
        EXPECT_FALSE(StatusAnimationFrames::instance().isRunning());
    }
}
