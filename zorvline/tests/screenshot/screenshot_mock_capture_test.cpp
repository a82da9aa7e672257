// The mock screens captured the way the screenshot tools capture them: every mock by one
// batch at pixel ratio 2, light and then dark, in a process of its own on the X display of the
// test run (xvfb-run). The process also reports where the views' parts lie, so the pictures
// can be checked at sample pixels.
#include "testsupport/test_support.h"
#include "kit/theme/desktop_theme_context.h"
#include "debug/screenshot/screenshot_mock_kit.h"
#include "debug/screenshot/screenshot_mock_screens.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "kit/table/scheme_colors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// The extra captures of a size of their own: a file stem, the component and the size.
struct MockCapSize {
    // The stem is also the configuration name in the child's report, where fields are split at
    // spaces, so it must hold no white space. The cases look pictures and parts up by these
    // literal stems.
    const char *stem;
    const char *component;
    // Logical pixels: the picture has twice as many each way. Fractions are dropped when the same
    // size is laid out for the part report.
    double width, height;
};
// Each row exists for one edge: login_390x400 is lower than its content, card_low cuts a card off,
// main_wide exceeds the 1600-wide window and dialog_small is narrower than its dialog card.
const MockCapSize kMockCapSizes[] = {
    {"login_390", "login_redesign", 390, 780},
    {"login_390x400", "login_redesign", 390, 400},
    {"card_low", "task_info_style_card", 400, 200},
    {"main_wide", "ai_team_main", 3000, 700},
    {"dialog_small", "create_employee_dialog", 320, 320},
};

// Where a named part of a view lies (logical pixels from the view's top-left) and its first text.
struct MockCapPart {
    // Not unique: all parts of a kind share a name, so a lookup by configuration and object gives
    // a list.
    QString object;
    // The position can be negative or reach past the view, since a part keeps its full size even
    // where the view cuts it off.
    QRect rect;
    // Empty when the part holds no text widget; line breaks are real ones again here, although the
    // report carries them escaped.
    QString text;
};

// A part that is itself a text gives its own words; otherwise the first text below it speaks for
// it, so a tile with several texts reports only one.
QString mockCapFirstText(QWidget *w) {
    if (auto *t = qobject_cast<mock::Text *>(w))
        return t->text();
    // The loop returns in its first pass; written this way, a part without texts falls through to
    // the empty string and no empty list is indexed.
    for (auto *t : w->findChildren<mock::Text *>())
        return t->text();
    return {};
}

// Lays a fresh view out at the size in a host window and prints its named parts.
void mockCapProbe(QWidget *host, const QString &config, const QString &component, QSize size) {
    // An unknown component prints nothing, so the parent process later finds an empty part list
    // for that configuration.
    const auto builder = ScreenshotRegistry::getBuilder(component);
    if (!builder)
        return;
    // The pointer owns the view although the host becomes its parent. Deleting the view on return
    // also takes it out of the host, so the next probe starts with an empty one.
    std::unique_ptr<QWidget> view(builder->build(host));
    // Changing a widget's parent hides it, and a child added to a visible window starts hidden as
    // well, hence the explicit show() below.
    view->setParent(host);
    view->setFixedSize(size);
    view->show();
    // Layouts settle through posted events, so positions are read only after the event loop has
    // had a turn; before it they could still be the unlaid ones.
    test::pump(20ms);
    for (QWidget *w : view->findChildren<QWidget *>()) {
        // Only parts named by the mocks are reported: names with "qt_" belong to Qt's own helper
        // widgets, such as a scroll area's viewport. Visibility is asked relative to the view, so
        // the state of the host window does not matter.
        if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_") || !w->isVisibleTo(view.get()))
            continue;
        const QRect r(w->mapTo(view.get(), QPoint(0, 0)), w->size());
        QString t = mockCapFirstText(w);
        // One part must stay on one line, because the parent reads the report line by line and
        // turns the two characters back into a line break.
        t.replace(u'\n', QStringLiteral("\\n"));
        // The text comes last, after a bar, so it may contain spaces and bars itself. It is
        // written as UTF-8 because the parent decodes the whole output as UTF-8, and Chinese
        // labels are compared by the cases.
        std::printf("[MockProbe] %s %s %d %d %d %d |%s\n", qPrintable(config), qPrintable(w->objectName()), r.x(), r.y(),
                    r.width(), r.height(), t.toUtf8().constData());
    }
    // Every scroll area must have its content widget set, as its height is read here. With several
    // areas in one view the parent keeps the last line for the configuration.
    for (QScrollArea *area : view->findChildren<QScrollArea *>())
        std::printf("[MockScroll] %s %d %d\n", qPrintable(config), area->widget()->height(), area->viewport()->height());
    // Standard output is a pipe here and fully buffered; flushing after each view leaves the
    // parent the parts printed so far if it has to kill the run.
    std::fflush(stdout);
}

// What a capture run makes: "light" (every mock, light), "both" (light and dark) or "sizes"
// (the captures of a size of their own, and every mock light for comparison).
int mockCapRun(const QString &folder, const QString &kind) {
    // Starting from an empty registry makes the names read below the mock screens alone.
    ScreenshotRegistry::resetForTests();
    ScreenshotMockScreens::registerComponents();
    QWidget window;
    window.resize(1600, 1000);
    window.show();
    // The lambda refers to a local window, so the key has to be cleared before this function
    // returns; otherwise it would point to a destroyed widget.
    ScreenshotService::navigatorKey = [&window] { return &window; };
    const QStringList names = ScreenshotRegistry::availableComponents();
    // A failed capture does not end the run: the remaining pictures are still made, and the
    // failure shows in the exit code.
    bool all = true;
    // Every kind except "both" runs in light only.
    const QStringList brightnesses = kind == u"both" ? QStringList{QStringLiteral("light"), QStringLiteral("dark")}
                                                     : QStringList{QStringLiteral("light")};
    for (const QString &brightness : brightnesses) {
        // The theme is shared by the whole process, so it must be set before the batch builds its
        // views.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(brightness == u"dark" ? Brightness::dark : Brightness::light));
        // For "sizes" the batch is the task card alone, at its default size: the whole picture
        // that the cut-off card_low is compared with.
        const QStringList batch = kind == u"sizes" ? QStringList{QStringLiteral("task_info_style_card")} : names;
        // No width or height is passed, so each mock takes its default size, and the ratio of 2
        // doubles it in pixels. Pictures land in a subfolder named after the brightness.
        const Json results =
            test::run(ScreenshotService::captureBatch(batch, folder + u'/' + brightness, std::nullopt, std::nullopt, 2.0));
        // A result without a "success" entry counts as failed.
        for (const Json &r : results)
            all = all && r.value("success", false);
    }
    // Parts are probed once, in light, also for "both"; the cases use these same rectangles on the
    // dark pictures.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    QWidget host;
    host.resize(1600, 1000);
    host.show();
    if (kind == u"sizes") {
        for (const MockCapSize &s : kMockCapSizes) {
            const auto saved = test::run(ScreenshotService::captureAndSave(
                QString::fromUtf8(s.component), folder + QStringLiteral("/sizes/") + QLatin1String(s.stem) + ".png",
                s.width, s.height, 2.0));
            all = all && saved.has_value();
            // The width is held to the window's 1600, as the picture's is: main_wide asks for 3000
            // x 700 and is laid out at 1600 x 700, so parts and pixels agree.
            mockCapProbe(&host, QString::fromUtf8(s.stem), QString::fromUtf8(s.component),
                         QSize(int(std::min(s.width, 1600.0)), int(s.height)));
        }
    } else {
        for (const QString &name : names) {
            const auto builder = ScreenshotRegistry::getBuilder(name);
            mockCapProbe(&host, name, name, QSize(int(builder->defaultWidth), int(builder->defaultHeight)));
        }
        // A layout without a picture: the same main screen only 460 high, to see whether the
        // rail's last icon follows the bottom edge.
        mockCapProbe(&host, QStringLiteral("main_low"), QStringLiteral("ai_team_main"), QSize(1200, 460));
    }
    // Printed after all captures and probes, so the line proves both the platform used and that
    // the run came this far; SetUp() demands it.
    std::printf("[MockCaptures] platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    ScreenshotService::navigatorKey = nullptr;
    ScreenshotRegistry::resetForTests();
    // A non-zero code makes the parent put a failure line at the head of the console text, on
    // which every case of this kind then fails.
    return all ? 0 : 1;
}

// Shared by the registration below and by the parent's command line, so the two cannot drift
// apart.
const char *const kMockCapChild = "mock-screen-captures";
// The child gets its work through the environment: the folder it reads here is already the final
// one for its kind, chosen by the parent.
const test::ChildMode mockCapChild(kMockCapChild, [] {
    return mockCapRun(qEnvironmentVariable("ZORV_MOCK_SHOTS_DIR"), qEnvironmentVariable("ZORV_MOCK_SHOTS_KIND"));
});

// The run, once for all the cases below.
struct MockCapRun {
    // Set before the work starts, so a skipped or failed run is not tried again by the next case.
    bool ran = false;
    // Not empty means that no child was started and the cases are to be skipped, not failed.
    QString skip;
    // Both output channels of the child. Text beginning with "the capture run" marks a run that
    // timed out or returned an error.
    QString console;
    QString folder;
    std::map<QString, QList<MockCapPart>> parts; // by configuration
    std::map<QString, QPair<int, int>> scrolls;   // content and viewport heights
    // Keeps the folder alive as long as the run, that is to the end of the program, when the
    // pictures are removed. It is created but stays empty when a folder to keep is given.
    std::unique_ptr<QTemporaryDir> temporary;

    // Gives the parts in the order of the report, which need not be their order on screen; cases
    // that index the list sort it first. An unknown configuration or object gives an empty list.
    QList<MockCapPart> named(const QString &config, const QString &object) const {
        QList<MockCapPart> out;
        const auto it = parts.find(config);
        if (it != parts.end())
            for (const MockCapPart &p : it->second)
                if (p.object == object)
                    out << p;
        return out;
    }
    // A missing file gives a null image, which the conversion leaves null, so cases can test for
    // it. One common format lets two pictures be compared directly.
    QImage image(const QString &brightness, const QString &name) const {
        return QImage(folder + u'/' + brightness + u'/' + name + QStringLiteral(".png"))
            .convertToFormat(QImage::Format_ARGB32);
    }
};

// This overload runs in the test process and starts the child, while the one with a folder runs
// inside the child. The returned reference stays valid when runs of other kinds are added, since a
// std::map does not move its elements.
MockCapRun &mockCapRun(const QString &kind) {
    static std::map<QString, MockCapRun> runs;
    MockCapRun &run = runs[kind];
    if (run.ran)
        return run;
    run.ran = true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Returns before any process is started; SetUp() turns this text into a skip.
        run.skip = QStringLiteral("no X display (scripts/test.sh runs the tests under xvfb-run)");
        return run;
    }
    run.temporary = std::make_unique<QTemporaryDir>();
    const QString keep = qEnvironmentVariable("ZORV_MOCK_SHOTS_DIR");
    // Each kind gets its own subfolder, since all kinds write light pictures: with "shots" to keep
    // and kind "both", the dark ones lie in shots/both/dark.
    run.folder = keep.isEmpty() ? run.temporary->path() : keep + u'/' + kind;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child draws on the X display whatever platform the test process itself was started with.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Replaces the variable's meaning for the child: here it names the kind's own folder, while in
    // the parent it is the optional folder to keep.
    env.insert(QStringLiteral("ZORV_MOCK_SHOTS_DIR"), run.folder);
    env.insert(QStringLiteral("ZORV_MOCK_SHOTS_KIND"), kind);
    child.setProcessEnvironment(env);
    // Warnings on the error channel thus reach the same text as the report and show up in the
    // failure messages.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The test program starts itself again; the argument selects the capture mode instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kMockCapChild)});
    // Ten seconds to start and four minutes to finish. Past either limit the child is killed, so
    // that a hanging capture cannot hold up the whole test run.
    if (!child.waitForStarted(10000) || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished(3000);
        // What the child printed up to then is kept for the message, but not parsed: the part
        // lists stay empty.
        run.console = QStringLiteral("the capture run did not end\n") + QString::fromUtf8(child.readAll());
        return run;
    }
    run.console = QString::fromUtf8(child.readAll());
    // The report is still parsed below, although SetUp() fails the cases because of this first
    // line.
    if (child.exitCode() != 0)
        run.console.prepend(QStringLiteral("the capture run failed\n"));
    // Multiline mode lets ^ and $ match at every line, so other output in between is passed over.
    // For example "[MockProbe] main_low NavIcon 12 408 40 40 |" gives configuration main_low,
    // object NavIcon, the rectangle 40 x 40 at (12, 408) and an empty text.
    static const QRegularExpression probe(QStringLiteral(R"(^\[MockProbe\] (\S+) (\S+) (-?\d+) (-?\d+) (\d+) (\d+) \|(.*)$)"),
                                          QRegularExpression::MultilineOption);
    for (auto it = probe.globalMatch(run.console); it.hasNext();) {
        const auto m = it.next();
        run.parts[m.captured(1)].append({m.captured(2),
                                         QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                                               m.captured(6).toInt()),
                                         m.captured(7).replace(QStringLiteral("\\n"), QStringLiteral("\n"))});
    }
    static const QRegularExpression scroll(QStringLiteral(R"(^\[MockScroll\] (\S+) (\d+) (\d+)$)"),
                                           QRegularExpression::MultilineOption);
    for (auto it = scroll.globalMatch(run.console); it.hasNext();) {
        const auto m = it.next();
        // Assigned, not appended: a later line for the same configuration replaces the earlier
        // one.
        run.scrolls[m.captured(1)] = {m.captured(2).toInt(), m.captured(3).toInt()};
    }
    return run;
}

// A case over the run of a kind.
class MockScreenCaptureCase : public ::testing::Test {
protected:
    // The first case of a kind pays for the child run here; the later ones get the stored result.
    // Skipping and asserting have to wait for SetUp(), because googletest does not allow them in a
    // constructor.
    explicit MockScreenCaptureCase(const char *kind) : run(mockCapRun(QString::fromLatin1(kind))) {}
    void SetUp() override {
        // Has to come first: without a display the console text is empty, and the assertions below
        // would report a failure instead of a skip.
        if (!run.skip.isEmpty())
            GTEST_SKIP() << run.skip.toStdString();
        // A fatal failure in SetUp() keeps the test body from running, so the bodies can rely on a
        // finished run. The whole console goes into the message, as it is the only trace of the
        // child.
        ASSERT_TRUE(run.console.contains(QStringLiteral("[MockCaptures] platform xcb"))) << run.console.toStdString();
        ASSERT_FALSE(run.console.startsWith(u"the capture run")) << run.console.toStdString();
    }
    // Shared by all cases of the kind, so a case only reads it.
    MockCapRun &run;
};

// For cases that need only light pictures, with parts of every mock at its default size and of the
// low main screen.
class MockScreenCaptures : public MockScreenCaptureCase {
protected:
    MockScreenCaptures() : MockScreenCaptureCase("light") {}
};

// For cases that need light and dark pictures of the same mocks; it starts a child of its own.
class MockScreenBrightness : public MockScreenCaptureCase {
protected:
    MockScreenBrightness() : MockScreenCaptureCase("both") {}
};

// Parts are filed under the stems of the size table here, not under component names.
class MockScreenSizes : public MockScreenCaptureCase {
protected:
    MockScreenSizes() : MockScreenCaptureCase("sizes") {}
};

// The colour of the picture at a logical point of a capture at pixel ratio 2.
QColor mockCapAt(const QImage &image, double x, double y) {
    // The point is doubled and rounded to a pixel, so half points work: x = 343.75 becomes 687.5
    // and then column 688. The point must lie inside the picture. Alpha is kept.
    return QColor::fromRgba(image.pixel(int(std::lround(x * 2)), int(std::lround(y * 2))));
}

// Compares each channel by itself and leaves alpha out, so callers that care about opacity check
// it separately.
bool mockCapNear(const QColor &a, const QColor &b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a logical rectangle of a capture holds a pixel close to the colour.
bool mockCapHolds(const QImage &image, const QRect &r, const QColor &colour, int tolerance = 8) {
    // Runs over device pixels, two per logical one: top 10 and height 5 give rows 20 to 29. Top
    // plus height is used since QRect::bottom() is one less. Pixels outside the picture are passed
    // over, so parts that are cut off can be searched, and only fully opaque pixels count.
    for (int y = r.top() * 2; y < (r.top() + r.height()) * 2; ++y)
        for (int x = r.left() * 2; x < (r.left() + r.width()) * 2; ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
                mockCapNear(QColor(image.pixel(x, y)), colour, tolerance) && qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// The lightness of the darkest and lightest opaque pixels of a logical rectangle.
QPair<int, int> mockCapLightnessRange(const QImage &image, const QRect &r) {
    // Opposite extremes to start from, so the first pixel sets both; an empty rectangle returns
    // 255 and 0. There is no bounds check here, so the rectangle must lie inside the picture.
    int low = 255, high = 0;
    for (int y = r.top() * 2; y < (r.top() + r.height()) * 2; ++y)
        for (int x = r.left() * 2; x < (r.left() + r.width()) * 2; ++x) {
            // QColor's lightness runs from 0 for black to 255 for white and lies midway between
            // the strongest and weakest channel.
            const int l = QColor(image.pixel(x, y)).lightness();
            low = std::min(low, l);
            high = std::max(high, l);
        }
    return {low, high};
}

// Switches the theme of the test process for a moment to read the scheme, then always leaves it at
// light, whatever it was before. The scheme is returned by value, so a light and a dark one can be
// held side by side.
ColorScheme mockCapScheme(Brightness b) {
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(b));
    const ColorScheme s = schemeOf(nullptr);
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    return s;
}

// A colour with its alpha painted over an opaque one.
QColor mockCapOver(const QColor &top, const QColor &below) {
    // Each channel is mixed by the top colour's alpha: at 0.5, 200 over 100 gives 150. The result
    // is opaque, as the captured pixel is.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// Takes a copy, so the run's own list keeps its order. Parts at the same height come out in no
// fixed order, which makes this fit only for parts stacked vertically.
QList<MockCapPart> mockCapByY(QList<MockCapPart> parts) {
    std::sort(parts.begin(), parts.end(), [](const MockCapPart &a, const MockCapPart &b) { return a.rect.y() < b.rect.y(); });
    return parts;
}

} // namespace

TEST_F(MockScreenBrightness, EveryMockAtTwiceItsDefaultSizeInBothBrightnesses) {
    // The child registered the mocks in its own process; this one needs them as well, for the
    // names and default sizes to check against.
    ScreenshotRegistry::resetForTests();
    ScreenshotMockScreens::registerComponents();
    const QStringList names = ScreenshotRegistry::availableComponents();
    // Guards against a mock that drops out of the registry unnoticed, as the loop would simply
    // pass over it. Adding a mock means changing this number.
    ASSERT_EQ(names.size(), 25);
    for (const QString &brightness : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const QString &name : names) {
            SCOPED_TRACE((brightness + u' ' + name).toStdString());
            const auto builder = ScreenshotRegistry::getBuilder(name);
            const QImage image = run.image(brightness, name);
            ASSERT_FALSE(image.isNull());
            // Twice the default in each direction: a mock of 1200 x 700 has to give 2400 x 1400
            // pixels.
            EXPECT_EQ(image.size(), QSize(int(builder->defaultWidth * 2), int(builder->defaultHeight * 2)));
        }
    ScreenshotRegistry::resetForTests();
}

TEST_F(MockScreenCaptures, AiTeamMainSessionTilesRailAndBubbles) {
    const QImage image = run.image(QStringLiteral("light"), QStringLiteral("ai_team_main"));
    ASSERT_EQ(image.size(), QSize(2400, 1400));
    const ColorScheme light = mockCapScheme(Brightness::light);
    const QColor surface = schemeColor(light.surface);

    // Tiles: the first highlighted, with the only unread badge ("2"); the third with the only tag icon.
    QList<MockCapPart> tiles = run.named(QStringLiteral("ai_team_main"), QStringLiteral("SessionTile")) +
                               run.named(QStringLiteral("ai_team_main"), QStringLiteral("SessionTileSelected"));
    // The two object names come as separate lists, so only sorting by height puts the selected
    // tile in its place among the others.
    tiles = mockCapByY(tiles);
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].object, QStringLiteral("SessionTileSelected"));
    const QList<MockCapPart> badges = run.named(QStringLiteral("ai_team_main"), QStringLiteral("UnreadBadge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].text, QStringLiteral("2"));
    EXPECT_TRUE(tiles[0].rect.contains(badges[0].rect));
    // Three pixels in from the left edge at mid-height lies on the badge's fill, beside its digit.
    EXPECT_TRUE(mockCapNear(mockCapAt(image, badges[0].rect.left() + 3, badges[0].rect.center().y()),
                            schemeColor(light.error)));
    const QList<MockCapPart> tags = run.named(QStringLiteral("ai_team_main"), QStringLiteral("SessionTag"));
    ASSERT_EQ(tags.size(), 1);
    EXPECT_TRUE(tiles[2].rect.contains(tags[0].rect));
    EXPECT_TRUE(mockCapHolds(image, tags[0].rect, mock::kTagOrange));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Just inside the tile's left edge: the highlight's tint, or nothing on the panel's surface.
        const QColor inside = mockCapAt(image, tiles[i].rect.left() + 5, tiles[i].rect.center().y());
        // Comparing two truths checks both directions: the first tile must differ from the surface
        // and the other three must match it.
        EXPECT_EQ(mockCapNear(inside, surface, 1), i != 0) << inside.name().toStdString();
        if (i > 0) {
            // The badge is painted in the error colour, so its absence here shows that no other
            // tile has one.
            EXPECT_FALSE(mockCapHolds(image, tiles[i].rect, schemeColor(light.error), 4));
        }
    }

    // The rail: one active icon, "设置" at the bottom edge.
    const QList<MockCapPart> active = run.named(QStringLiteral("ai_team_main"), QStringLiteral("NavIconActive"));
    const QList<MockCapPart> inactive = mockCapByY(run.named(QStringLiteral("ai_team_main"), QStringLiteral("NavIcon")));
    ASSERT_EQ(active.size(), 1);
    ASSERT_EQ(inactive.size(), 4);
    // The first of the sorted inactive icons is the highest, so the active one stands above all
    // four.
    EXPECT_LT(active[0].rect.y(), inactive[0].rect.y());
    EXPECT_TRUE(mockCapNear(mockCapAt(image, active[0].rect.left() + 3, active[0].rect.center().y()),
                            schemeColor(light.primary), 2));
    for (const MockCapPart &icon : inactive)
        EXPECT_TRUE(mockCapNear(mockCapAt(image, icon.rect.left() + 3, icon.rect.center().y()), surface, 1));
    for (const QString &config : {QStringLiteral("ai_team_main"), QStringLiteral("main_low")}) {
        SCOPED_TRACE(config.toStdString());
        // Each layout is measured against its own height. The lowest icon must end in the last 24
        // pixels: 676 to 699 for the full screen and 436 to 459 for the low one.
        const int height = config == u"main_low" ? 460 : 700;
        const MockCapPart settings = mockCapByY(run.named(config, QStringLiteral("NavIcon"))).last();
        EXPECT_GE(settings.rect.bottom(), height - 24);
        EXPECT_LT(settings.rect.bottom(), height);
    }

    // Bubbles: none wider than 380; the user's at the right, its sharp corner bottom right.
    const QList<MockCapPart> user = run.named(QStringLiteral("ai_team_main"), QStringLiteral("UserBubble"));
    const QList<MockCapPart> assistant = run.named(QStringLiteral("ai_team_main"), QStringLiteral("AssistantBubble"));
    ASSERT_EQ(user.size(), 2);
    ASSERT_EQ(assistant.size(), 1);
    EXPECT_EQ(assistant[0].rect.width(), 380); // its long text wraps at the limit
    // The rail takes 64 and the session panel 280, so the chat begins at 344; the bubble has to
    // start within 30 pixels of that.
    EXPECT_LT(assistant[0].rect.left(), 64 + 280 + 30);
    for (const MockCapPart &b : user + assistant)
        EXPECT_LE(b.rect.width(), 380);
    for (const MockCapPart &b : user) {
        const QRect r = b.rect;
        // Left plus width, since QRect::right() would be one less. The bubble ends 20 pixels
        // before the screen's right edge.
        EXPECT_EQ(r.left() + r.width(), 1200 - 20);
        // Two pixels in from each corner: inside the sharp corner's radius of 4, outside the others' 12.
        const double right = r.left() + r.width() - 2, bottom = r.top() + r.height() - 2;
        // Measured from the centre of the rounding, a point two pixels in lies about 2.8 away at
        // radius 4, thus inside the bubble, but about 14.1 away at radius 12, thus outside.
        const QColor sharp = mockCapAt(image, right, bottom);
        EXPECT_TRUE(mockCapNear(sharp, mock::kGradientTo, 12)) << sharp.name().toStdString();
        // The three rounder corners leave the surface visible at these points.
        for (const QPointF corner : {QPointF(r.left() + 2, r.top() + 2), QPointF(right, r.top() + 2),
                                     QPointF(r.left() + 2, bottom)})
            EXPECT_TRUE(mockCapNear(mockCapAt(image, corner.x(), corner.y()), surface, 1));
    }
    const auto send = run.named(QStringLiteral("ai_team_main"), QStringLiteral("SendButton"));
    ASSERT_EQ(send.size(), 1);
    // One pixel in, the gradient has hardly left its first colour; the tolerance covers that
    // little change.
    EXPECT_TRUE(mockCapNear(mockCapAt(image, send[0].rect.left() + 1, send[0].rect.center().y()), mock::kGradientFrom, 12));
}

TEST_F(MockScreenCaptures, DetailTabsSourceTagsTransportsAndTheWhitelistChip) {
    const ColorScheme light = mockCapScheme(Brightness::light);
    const QStringList details = {QStringLiteral("employee_detail_config"), QStringLiteral("employee_detail_skills"),
                                 QStringLiteral("employee_detail_mcp"), QStringLiteral("employee_detail_permission")};
    // The index serves twice: as the page in the list above and as the position of the tab which
    // that page must show selected.
    for (int selected = 0; selected < 4; ++selected) {
        SCOPED_TRACE(details[selected].toStdString());
        const QImage image = run.image(QStringLiteral("light"), details[selected]);
        QList<MockCapPart> tabs = run.named(details[selected], QStringLiteral("DetailTab")) +
                                  run.named(details[selected], QStringLiteral("DetailTabSelected"));
        // Selected and unselected tabs come from two lists, so they are put in order from left to
        // right first.
        std::sort(tabs.begin(), tabs.end(), [](const MockCapPart &a, const MockCapPart &b) { return a.rect.x() < b.rect.x(); });
        ASSERT_EQ(tabs.size(), 4);
        QStringList labels;
        for (int i = 0; i < 4; ++i) {
            labels << tabs[i].object;
            // One pixel of difference is allowed, as a width that does not divide by four leaves a
            // remainder.
            EXPECT_NEAR(tabs[i].rect.width(), tabs[0].rect.width(), 1);
            // The indicator's middle row, 45 px down the tab.
            const QColor under = mockCapAt(image, tabs[i].rect.center().x(), tabs[i].rect.top() + 45);
            // Checked both ways for every tab: the primary colour under the selected one and not
            // under the other three.
            EXPECT_EQ(mockCapNear(under, schemeColor(light.primary), 2), i == selected) << i;
            EXPECT_EQ(tabs[i].object == u"DetailTabSelected", i == selected);
        }
    }

    // Skills: orange only for "Folder".
    const QImage skills = run.image(QStringLiteral("light"), QStringLiteral("skill_list"));
    const QList<MockCapPart> tags = mockCapByY(run.named(QStringLiteral("skill_list"), QStringLiteral("SourceTag")));
    ASSERT_EQ(tags.size(), 4);
    for (const MockCapPart &tag : tags) {
        SCOPED_TRACE(tag.text.toStdString());
        const bool folder = tag.text == u"Folder";
        // Each tag must hold its own colour and lack the other one, so a tag painted in both would
        // fail too.
        EXPECT_EQ(mockCapHolds(skills, tag.rect, mock::kFolderSource, 10), folder);
        EXPECT_EQ(mockCapHolds(skills, tag.rect, mock::kOnlineGreen, 10), !folder);
    }
    // Three highlighted rows and one plain row make up the four rows whose tags were checked
    // above.
    EXPECT_EQ(run.named(QStringLiteral("skill_list"), QStringLiteral("SkillRowHighlighted")).size(), 3);
    const QList<MockCapPart> plainSkill = run.named(QStringLiteral("skill_list"), QStringLiteral("SkillRow"));
    ASSERT_EQ(plainSkill.size(), 1);
    EXPECT_EQ(plainSkill[0].text, QStringLiteral("数据分析"));

    // MCP: "stdio" tagged "STDIO" in teal, "streamable-http" tagged "HTTP" in the accent blue.
    const QImage mcp = run.image(QStringLiteral("light"), QStringLiteral("employee_detail_mcp"));
    const QList<MockCapPart> transports =
        mockCapByY(run.named(QStringLiteral("employee_detail_mcp"), QStringLiteral("TransportTag")));
    ASSERT_EQ(transports.size(), 2);
    EXPECT_EQ(transports[0].text, QStringLiteral("STDIO"));
    EXPECT_EQ(transports[1].text, QStringLiteral("HTTP"));
    EXPECT_TRUE(mockCapHolds(mcp, transports[0].rect, QColor(0x00, 0x96, 0x88), 10));
    EXPECT_TRUE(mockCapHolds(mcp, transports[1].rect, mock::kAccentBlue, 10));

    // The whitelist chip only on the collapsed card.
    const QImage permission = run.image(QStringLiteral("light"), QStringLiteral("employee_detail_permission"));
    const auto chips = run.named(QStringLiteral("employee_detail_permission"), QStringLiteral("WhitelistChip"));
    const auto collapsed = run.named(QStringLiteral("employee_detail_permission"), QStringLiteral("PermissionCardCollapsed"));
    const auto expanded = run.named(QStringLiteral("employee_detail_permission"), QStringLiteral("PermissionCardExpanded"));
    ASSERT_EQ(chips.size(), 1);
    ASSERT_EQ(collapsed.size(), 1);
    ASSERT_EQ(expanded.size(), 1);
    EXPECT_EQ(chips[0].text, QStringLiteral("1 白名单"));
    EXPECT_TRUE(collapsed[0].rect.contains(chips[0].rect));
    EXPECT_TRUE(mockCapHolds(permission, chips[0].rect, QColor(0x38, 0x8E, 0x3C), 12));
    // Moves the bottom edge up until only the card's top 56 pixels remain: a height of 200 is
    // changed by -144. The rest of the expanded card is not searched.
    EXPECT_FALSE(mockCapHolds(permission, expanded[0].rect.adjusted(0, 0, 0, -expanded[0].rect.height() + 56),
                              QColor(0x38, 0x8E, 0x3C), 12));
    EXPECT_EQ(run.named(QStringLiteral("employee_detail_permission"), QStringLiteral("WhiteRule")).size(), 1);
    EXPECT_EQ(run.named(QStringLiteral("employee_detail_permission"), QStringLiteral("BlackRule")).size(), 1);
}

TEST_F(MockScreenCaptures, FileRowsAndTheDialogsScrimAndCard) {
    const QImage files = run.image(QStringLiteral("light"), QStringLiteral("device_file_browser"));
    const QColor amber(0xFF, 0xA0, 0x00);
    QList<MockCapPart> rows = mockCapByY(run.named(QStringLiteral("device_file_browser"), QStringLiteral("FolderRow")) +
                                         run.named(QStringLiteral("device_file_browser"), QStringLiteral("FileRow")));
    ASSERT_EQ(rows.size(), 8);
    const auto icons = run.named(QStringLiteral("device_file_browser"), QStringLiteral("FileIcon"));
    const auto chevrons = run.named(QStringLiteral("device_file_browser"), QStringLiteral("FolderChevron"));
    const auto downloads = run.named(QStringLiteral("device_file_browser"), QStringLiteral("IconButton_download"));
    const auto subtitles = run.named(QStringLiteral("device_file_browser"), QStringLiteral("FileSubtitle"));
    // Assigns a part to a row by position alone: it counts only when its rectangle lies wholly
    // inside the row's.
    auto countIn = [](const QList<MockCapPart> &parts, const QRect &row) {
        return std::count_if(parts.begin(), parts.end(), [&row](const MockCapPart &p) { return row.contains(p.rect); });
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const bool folder = rows[i].object == u"FolderRow";
        // Rows are sorted by height, so this states the order as well: three folders first, then
        // five files.
        EXPECT_EQ(folder, i < 3);
        EXPECT_EQ(rows[i].rect.height(), 48);
        for (const MockCapPart &icon : icons)
            if (rows[i].rect.contains(icon.rect)) {
                // Amber marks folders, and its absence on file icons is checked by the same line.
                EXPECT_EQ(mockCapHolds(files, icon.rect, amber, 10), folder);
            }
        EXPECT_EQ(countIn(chevrons, rows[i].rect), folder ? 1 : 0);
        EXPECT_EQ(countIn(downloads, rows[i].rect), folder ? 0 : 1);
        for (const MockCapPart &s : subtitles)
            if (rows[i].rect.contains(s.rect)) {
                // A file's line joins size and date with this separator, while a folder's has only
                // the date.
                EXPECT_EQ(s.text.contains(QStringLiteral("  ·  ")), !folder) << s.text.toStdString();
            }
    }
    const QStringList expectedSubtitles = {QStringLiteral("2025-06-15 14:30"), QStringLiteral("4.2 KB  ·  2025-06-13 11:05")};
    QStringList subtitleTexts;
    for (const MockCapPart &s : mockCapByY(subtitles))
        subtitleTexts << s.text;
    ASSERT_EQ(subtitleTexts.size(), 8);
    // One subtitle per row and the same sorting, so index 0 is the first folder and index 3 the
    // first file.
    EXPECT_EQ(subtitleTexts[0], expectedSubtitles[0]);
    EXPECT_EQ(subtitleTexts[3], expectedSubtitles[1]);

    const ColorScheme light = mockCapScheme(Brightness::light);
    // For each dialog its capture area and the card width expected in it, in logical pixels.
    const struct {
        const char *name;
        QSize area;
        int cardWidth;
    } dialogs[] = {{"create_employee_dialog", {480, 520}, 440}, {"create_project_dialog", {440, 400}, 400}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        const QImage image = run.image(QStringLiteral("light"), QString::fromUtf8(d.name));
        const auto card = run.named(QString::fromUtf8(d.name), QStringLiteral("DialogCard"));
        ASSERT_EQ(card.size(), 1);
        EXPECT_EQ(card[0].rect.width(), d.cardWidth);
        // QRect::center() rounds down: a 440-wide card at x = 20 has its centre at 239, not 240,
        // hence the tolerance.
        EXPECT_NEAR(card[0].rect.center().x(), d.area.width() / 2.0, 1.5);
        EXPECT_NEAR(card[0].rect.center().y(), d.area.height() / 2.0, 1.5);
        // The scrim: black at 30 % over the whole area, where the card's shadow does not reach.
        for (const QPoint p : {QPoint(1, 1), QPoint(d.area.width() - 2, 1)}) {
            // Read as a raw pixel because the alpha matters: the picture keeps the scrim
            // translucent, with nothing painted below it.
            const QRgb px = image.pixel(p * 2);
            // 30 % of 255 is 76.5, so 77 give or take rounding.
            EXPECT_NEAR(qAlpha(px), 77, 2);
            EXPECT_LE(qRed(px) + qGreen(px) + qBlue(px), 6);
        }
        // The card: the surface, opaque.
        const QColor inside = mockCapAt(image, card[0].rect.left() + 8, card[0].rect.center().y());
        // The comparison below leaves alpha out, so opacity is checked on its own.
        EXPECT_EQ(inside.alpha(), 255);
        EXPECT_TRUE(mockCapNear(inside, schemeColor(light.surface), 1));
    }
}

TEST_F(MockScreenSizes, NarrowLowAndBeyondTheWindow) {
    const ColorScheme light = mockCapScheme(Brightness::light);
    // 390 wide: the card is 390 wide, not 480, and its content scrolls.
    const QImage narrow(run.folder + QStringLiteral("/sizes/login_390.png"));
    ASSERT_EQ(narrow.size(), QSize(780, 1560));
    const auto card = run.named(QStringLiteral("login_390"), QStringLiteral("PageCard"));
    ASSERT_EQ(card.size(), 1);
    // The card fills the whole area, starting at its top-left corner, with no margin left around
    // it.
    EXPECT_EQ(card[0].rect, QRect(0, 0, 390, 780));
    EXPECT_EQ(qAlpha(narrow.pixel(779, 400)), 255); // the card's right border at the image's edge
    const auto scrolled = run.scrolls.find(QStringLiteral("login_390x400"));
    ASSERT_NE(scrolled, run.scrolls.end());
    // Content height against viewport height: only when the content is the taller one is there
    // something to scroll.
    EXPECT_GT(scrolled->second.first, scrolled->second.second);
    const QImage low(run.folder + QStringLiteral("/sizes/login_390x400.png"));
    ASSERT_EQ(low.size(), QSize(780, 800));
    // The top of the content shows: the header's icon tile on the primary container colour.
    const QColor tile = mockCapOver(schemeColor(light.primaryContainer), schemeColor(light.surface));
    EXPECT_TRUE(mockCapHolds(low, QRect(24, 24, 56, 56), tile, 2)) << tile.name().toStdString();

    // A task variant captured lower than its content shows its top, unchanged, and loses the rest.
    const QImage whole = run.image(QStringLiteral("light"), QStringLiteral("task_info_style_card"));
    const QImage cut(run.folder + QStringLiteral("/sizes/card_low.png"));
    ASSERT_EQ(cut.size(), QSize(800, 400));
    const auto content = run.named(QStringLiteral("card_low"), QStringLiteral("TaskInfoStyleCard"));
    ASSERT_EQ(content.size(), 1);
    // The card keeps its full height in the 200-high area, so it is cut off and not squeezed.
    EXPECT_GT(content[0].rect.height(), 200);
    // The top 800 x 400 pixels of the whole card must match the cut one exactly. Both are brought
    // to one format, because images of different formats do not compare as equal.
    EXPECT_EQ(whole.copy(0, 0, 800, 400).convertToFormat(QImage::Format_ARGB32), cut.convertToFormat(QImage::Format_ARGB32));

    // A dialog in a smaller area keeps its card whole from the top-left and loses what does not fit.
    const auto smallCard = run.named(QStringLiteral("dialog_small"), QStringLiteral("DialogCard"));
    ASSERT_EQ(smallCard.size(), 1);
    EXPECT_EQ(smallCard[0].rect.topLeft(), QPoint(0, 0));
    // The 440-wide card keeps its width in the 320-wide area and so runs past its right edge.
    EXPECT_EQ(smallCard[0].rect.width(), 440);
    EXPECT_GT(smallCard[0].rect.height(), 320);
    const auto fields = run.named(QStringLiteral("dialog_small"), QStringLiteral("FieldBox")) +
                        run.named(QStringLiteral("dialog_small"), QStringLiteral("PickerBox"));
    ASSERT_EQ(fields.size(), 4);
    // Full-height fields show that the lack of room did not press the form together.
    for (const MockCapPart &f : fields)
        EXPECT_EQ(f.rect.height(), 40);

    // Wider than the 1600-wide window: reduced to the window.
    const QImage wide(run.folder + QStringLiteral("/sizes/main_wide.png"));
    // A width of 3000 becomes 1600, which is 3200 pixels; the height of 700 fits the window and
    // stays.
    EXPECT_EQ(wide.size(), QSize(3200, 1400));
}

TEST_F(MockScreenBrightness, DarkChangesSurfacesTextsAndLinesButNotTheFixedColours) {
    const ColorScheme light = mockCapScheme(Brightness::light), dark = mockCapScheme(Brightness::dark);
    // If both brightnesses had the same surface, the comparisons below would prove nothing.
    ASSERT_NE(light.surface, dark.surface);
    const QImage l = run.image(QStringLiteral("light"), QStringLiteral("ai_team_main"));
    const QImage d = run.image(QStringLiteral("dark"), QStringLiteral("ai_team_main"));
    ASSERT_FALSE(l.isNull());
    ASSERT_FALSE(d.isNull());
    // The rail's surface below its icons.
    EXPECT_TRUE(mockCapNear(mockCapAt(l, 32, 400), schemeColor(light.surface), 1));
    EXPECT_TRUE(mockCapNear(mockCapAt(d, 32, 400), schemeColor(dark.surface), 1));
    // The session panel's hairline on its right.
    EXPECT_NE(mockCapAt(l, 64 + 279.75, 600).rgb(), mockCapAt(d, 64 + 279.75, 600).rgb());
    // Texts: dark ink on light, light ink on dark.
    const auto header = run.named(QStringLiteral("ai_team_main"), QStringLiteral("ChatHeader"));
    ASSERT_EQ(header.size(), 1);
    // Starts 56 pixels into the header, past the avatar, which takes 20 to 52.
    const QRect nameArea(header[0].rect.left() + 56, header[0].rect.top() + 16, 60, 24);
    // Background pixels are in the area too, so only the extreme that the ink supplies is tested:
    // the darkest pixel in light, the lightest in dark.
    EXPECT_LT(mockCapLightnessRange(l, nameArea).first, 90);
    EXPECT_GT(mockCapLightnessRange(d, nameArea).second, 170);
    // Fixed: the accent gradient, the avatar's letter and the online colour.
    const auto send = run.named(QStringLiteral("ai_team_main"), QStringLiteral("SendButton"));
    ASSERT_EQ(send.size(), 1);
    // One point near each end of the button, so both colours of the gradient are compared between
    // the two pictures.
    for (const double x : {1.0, 38.5}) {
        const QPointF at(send[0].rect.left() + x, send[0].rect.center().y());
        EXPECT_EQ(mockCapAt(l, at.x(), at.y()).rgb(), mockCapAt(d, at.x(), at.y()).rgb()) << x;
    }
    const QRect avatar(header[0].rect.left() + 20, header[0].rect.top() + 12, 32, 32);
    for (const QImage *image : {&l, &d}) {
        // Looks for the letter's colour anywhere in the avatar's square, so the exact shape of the
        // glyph does not matter.
        EXPECT_TRUE(mockCapHolds(*image, avatar, QColor(0x5B, 0x8D, 0xEF), 10));
        EXPECT_TRUE(mockCapHolds(*image, header[0].rect, mock::kOnlineGreen, 4));
    }
    // Tag and status colours of the lists stay too.
    for (const char *brightness : {"light", "dark"}) {
        SCOPED_TRACE(brightness);
        const QImage skills = run.image(QString::fromLatin1(brightness), QStringLiteral("skill_list"));
        const auto tags = mockCapByY(run.named(QStringLiteral("skill_list"), QStringLiteral("SourceTag")));
        ASSERT_EQ(tags.size(), 4);
        // The topmost tag is the folder one and the last is a green one; both colours must be
        // found in either brightness.
        EXPECT_TRUE(mockCapHolds(skills, tags[0].rect, mock::kFolderSource, 10));
        EXPECT_TRUE(mockCapHolds(skills, tags[3].rect, mock::kOnlineGreen, 10));
        const QImage files = run.image(QString::fromLatin1(brightness), QStringLiteral("device_file_browser"));
        const auto icons = mockCapByY(run.named(QStringLiteral("device_file_browser"), QStringLiteral("FileIcon")));
        ASSERT_FALSE(icons.isEmpty());
        // The topmost icon belongs to a folder row, so it is amber.
        EXPECT_TRUE(mockCapHolds(files, icons[0].rect, QColor(0xFF, 0xA0, 0x00), 10));
    }
    // Every mock's picture differs between the two brightnesses.
    ScreenshotRegistry::resetForTests();
    // Needed again in this process, only for the list of names; the pictures come from the
    // finished run.
    ScreenshotMockScreens::registerComponents();
    for (const QString &name : ScreenshotRegistry::availableComponents())
        EXPECT_NE(run.image(QStringLiteral("light"), name), run.image(QStringLiteral("dark"), name)) << name.toStdString();
    // Leaves the registry empty, so cases that run later in this process do not find the mocks in
    // it.
    ScreenshotRegistry::resetForTests();
}
