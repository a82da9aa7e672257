// The UI kit's views as test-only components of the screenshot service: a tab view with
// five tabs (one being dragged), a heat map with sample counts and the rename dialog,
// captured here and once more, by a child process, on the X display of the test run (xvfb-run).
// With ZORV_UI_KIT_SHOTS_DIR set, the images are kept in that folder.
#include "testsupport/test_support.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorv_ui/custom_alert_dialog.h"
#include "zorv_ui/heat_map.h"
#include "zorv_ui/reorderable_tab_view.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdio>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {
// Renders three kit widgets through the screenshot service and judges the saved images by scanning
// pixel rows for stretches that differ from a known background. Each builder puts its widget on
// such a background, and KitCaptures registers the builders, points the service at its own window
// and saves the images. The tab builder also leaves the tabs' geometry in a static TabShot, which
// can only be read once that capture has run. The same checks then run on images made by a child
// process, whose geometry comes back as console text because the two processes share no memory.
const QColor kKitAccent(0xFF2196F3);
const QColor kKitGrey(0xFF9E9E9E);
const QColor kKitSurface(0xFFFAFAFA);
const QColor kKitBarrier(0xFF5A5A5A);
// Must stay clearly apart from kKitSurface: the channels differ by 250 - 227 = 23, above the
// tolerance of 6 in runs(), so days without data still count as squares.
const QColor kKitEmptyDay(0xFFE3E3E3);

// What the tab capture needs to know about the tabs it drew, read after the capture.
struct TabShot {
    // Measured from the view's left edge, which is also the image's left edge because the view is
    // wrapped without margins.
    QList<QPair<double, double>> tabs; // left, width
    int selected = -1;
    int dragged = -1;
};
// One instance per process, written by the timer in buildTabView and kept after the widgets are
// gone.
TabShot &lastTabShot() {
    static TabShot shot;
    return shot;
}

// The result has no parent, so whoever receives it owns it; the layouts make child a descendant
// that is deleted with it.
QWidget *filled(QWidget *child, const QColor &colour, QMargins margins = {}) {
    auto *outer = new QWidget;
    auto *box = new QWidget(outer);
    // A plain child widget paints its palette's window colour only with this switched on.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    auto *inner = new QVBoxLayout(box);
    // Replaces the style's default margins, so with the default argument the child starts at pixel
    // 0, as the x positions in checkTabView require.
    inner->setContentsMargins(margins);
    inner->addWidget(child);
    auto *fill = new QVBoxLayout(outer);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(box);
    return outer;
}

QWidget *buildTabView(QWidget *) {
    const QStringList titles = {QStringLiteral("项目计划"), QStringLiteral("会议纪要"), QStringLiteral("Design notes"),
                                QStringLiteral("周报 2024-05"), QStringLiteral("Roadmap")};
    QList<TabItemPtr> tabs;
    for (const QString &title : titles) {
        auto tab = std::make_shared<TabItem>();
        tab->id = title;
        tab->title = title;
        // Takes the item as an argument and captures nothing, so a tab holds no shared pointer to
        // itself.
        tab->itemBuilder = [](QWidget *, TabItem &t) -> QWidget * {
            auto *page = new QLabel(QStringLiteral("页面：") + *t.title);
            page->setAlignment(Qt::AlignCenter);
            return page;
        };
        tabs.append(tab);
    }
    auto *controller = new ReorderableTabController(tabs);
    // Index 1 is what the in-process test expects as the selected tab.
    controller->selected = tabs[1];
    ReorderableTabView::Settings settings;
    settings.indicatorColor = kKitAccent;
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor(0xFFE0E0E0));
    divider->setPalette(line);
    settings.divider = divider;
    auto *view = new ReorderableTabView(controller, settings);
    // Children are deleted after the view's own destructor body has run, so the controller
    // outlives that body.
    controller->setParent(view);
    // Once laid out, the fourth tab is picked up and carried 40 px to the left.
    QTimer::singleShot(120, view, [view, controller] {
        // The view is the timer's context object, so nothing here runs if it is destroyed within
        // the 120 ms. The picture has to be taken later than this, or the tab shot does not
        // describe it.
        view->buildNow();
        QWidget *slot = view->tabBar()->tabWidget(controller->tabs[3]->id);
        // Both drag calls use global coordinates: a slot 100 px wide starting at global 300 is
        // gripped at 350 and carried to 310.
        const double x = slot->mapToGlobal(QPointF(slot->width() / 2.0, 0)).x();
        view->tabBar()->beginDrag(slot, x);
        controller->dragUpdate(x - 40);
        view->buildNow();
        TabShot &shot = lastTabShot();
        // The shot is static, so without this reset a second capture would append to ten entries
        // and tabLineOf, which wants exactly five, would reject it.
        shot = {};
        double left = 0;
        for (int i = 0; i < controller->tabs.size(); ++i) {
            // Lefts are running sums of the widths, which takes the tabs to lie edge to edge from
            // 0: widths 80, 90 and 70 give 0, 80 and 170.
            shot.tabs.append({left, controller->getTabWidth(i)});
            left += controller->getTabWidth(i);
        }
        // Both indexes are read after the drag update, so they show the order as it stands during
        // the drag.
        shot.selected = controller->selectedIndex();
        shot.dragged = controller->dragItemIndex();
    });
    return filled(view, kKitSurface);
}

HeatMapSettings sampleHeatMap() {
    HeatMapSettings s;
    // The fixed seed gives the same pattern of counts on each run, but counted back from today, so
    // the calendar dates under it move.
    QRandomGenerator random(20240508);
    const QDate today = QDate::currentDate();
    // Roughly 55 of 100 days get an entry, with a count from 1 to 9; the others stay out of the
    // map and have no zero entry.
    for (int i = 0; i < 366; ++i)
        if (random.bounded(100) < 55)
            s.datasets.insert(QDateTime(today.addDays(-i), QTime(0, 0)), 1 + int(random.bounded(9)));
    s.colorsets = {{1, QColor(0xFF2E7D32)}, {3, QColor(0xFFFF9800)}, {5, QColor(0xFFFFEB3B)}};
    s.defaultColor = kKitEmptyDay;
    s.selectedDate = today.addDays(-10);
    return s;
}

// The top margin of 8 is the first term of the row position in checkHeatMap, so change both
// together.
QWidget *buildHeatMap(QWidget *) { return filled(new HeatMap(sampleHeatMap()), kKitSurface, QMargins(8, 8, 8, 8)); }

QWidget *buildRenameDialog(QWidget *) {
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("请输入文档名称"));
    auto *dialog = new CustomAlertDialog(
        {new QLabel(QStringLiteral("重命名")), field,
         {new QPushButton(QStringLiteral("取消")), new QPushButton(QStringLiteral("确定"))}});
    // The dark backdrop is the colour checkRenameDialog measures the card against.
    return filled(dialog, kKitBarrier);
}

// All three channels must be within the tolerance, inclusive; alpha is not compared.
bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Runs of pixels of a row that differ from the background: [start, end).
QList<QPair<int, int>> runs(const QImage &image, int y, const QColor &background) {
    // The row must lie inside the image; the callers assert the image size before they pass one.
    QList<QPair<int, int>> out;
    int start = -1;
    // Goes one step past the last column so that a run touching the right edge is closed too: in a
    // 10 px row with columns 7 to 9 set, x = 10 counts as off and adds {7, 10}. The width test
    // comes first, so that column is never read.
    for (int x = 0; x <= image.width(); ++x) {
        const bool on = x < image.width() && !near(QColor(image.pixel(x, y)), background, 6);
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            out.append({start, x});
            start = -1;
        }
    }
    return out;
}

// The three captures, made on the application's own platform.
struct KitCaptures {
    QWidget window;
    QString dir;

    explicit KitCaptures(QString folder) : dir(std::move(folder)) {
        // Starts from an empty registry, so components registered earlier in the process do not
        // mix with these.
        ScreenshotRegistry::resetForTests();
        window.resize(1200, 800);
        window.show();
        // Holds a pointer to this object, so it has to be cleared before the window dies.
        ScreenshotService::navigatorKey = [this] { return &window; };
        ScreenshotRegistry::registerComponent(QStringLiteral("ui_kit_tab_view"),
                                              {QStringLiteral("标签栏"), 720, 240, buildTabView});
        ScreenshotRegistry::registerComponent(QStringLiteral("ui_kit_heat_map"),
                                              {QStringLiteral("热力图"), 1000, 230, buildHeatMap});
        ScreenshotRegistry::registerComponent(QStringLiteral("ui_kit_rename_dialog"),
                                              {QStringLiteral("重命名对话框"), 600, 320, buildRenameDialog});
        // Creates parent folders as well, which the nested xcb folder of the child run needs.
        QDir().mkpath(dir);
    }
    ~KitCaptures() {
        // A destructor's body runs before its members are destroyed, so the service loses its
        // pointer while the window still exists.
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        test::pump(10ms);
    }
    // Saves <dir>/<name>.png; answers whether it was saved.
    bool capture(const QString &name) {
        // An exception counts as a failed capture, so the remaining ones are still attempted.
        try {
            return test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + ".png", {}, {}, 1.0))
                .has_value();
        } catch (...) {
            return false;
        }
    }
    bool captureAll() {
        // In the loop capture() stands left of the &&, so it runs even after a failure and the
        // other images are still there to look at.
        bool all = true;
        for (const char *name : {"ui_kit_tab_view", "ui_kit_heat_map", "ui_kit_rename_dialog"})
            all = capture(QString::fromLatin1(name)) && all;
        return all;
    }
    // An unreadable file gives a null image, which then fails the size assertion of the check.
    QImage image(const char *name) const { return QImage(dir + u'/' + QLatin1String(name) + ".png"); }
};

// The selected tab's line and where the last tab lies, as the capture run reports them.
struct TabLine {
    double left = 0, width = 0, lastLeft = 0, lastWidth = 0;
};

TabLine tabLineOf(const TabShot &shot) {
    // Index 4 is the last tab only when there are exactly five. Otherwise the result is all zeros,
    // which the width assertion in checkTabView turns into a failure.
    if (shot.tabs.size() != 5 || shot.selected < 0)
        return {};
    return {shot.tabs[shot.selected].first, shot.tabs[shot.selected].second, shot.tabs[4].first, shot.tabs[4].second};
}

// The indicator lies under the selected tab only.
void checkTabView(const QImage &tabs, const TabLine &line) {
    // A failed ASSERT leaves only this function; the calling test carries on with its next check.
    ASSERT_EQ(tabs.size(), QSize(720, 240));
    ASSERT_GT(line.width, 54 - 1);
    const QColor under(tabs.pixel(int(line.left + line.width / 2), 35));
    EXPECT_TRUE(near(under, kKitAccent) || near(under, kKitGrey)) << under.name().toStdString();
    bool found = false;
    // Edges are rounded and may be off by 1 px: a tab from 90.4 to 180.6 gives 90 and 181, so a
    // run from 89 to 182 still passes.
    for (const auto &[start, end] : runs(tabs, 35, kKitSurface))
        if (std::abs(start - int(std::lround(line.left))) <= 1 &&
            std::abs(end - int(std::lround(line.left + line.width))) <= 1)
            found = true;
    EXPECT_TRUE(found) << "no indicator line from " << line.left << " to " << line.left + line.width;
    // The middle of the last, unselected tab must show bare background in the same pixel row.
    EXPECT_TRUE(near(QColor(tabs.pixel(int(line.lastLeft + line.lastWidth / 2), 35)), kKitSurface));
}

// Squares of 20 on a 24 px pitch, in rows 24 apart.
void checkHeatMap(const QImage &map) {
    ASSERT_EQ(map.size(), QSize(1000, 230));
    for (int row = 0; row < 6; ++row) {
        // Row 0 is read at y = 44 and row 5 at y = 164, both well inside the 230 px height.
        const int y = 8 + 24 + 24 * row + 2 + 10; // margin, month row, row, square's middle
        const QList<QPair<int, int>> squares = runs(map, y, kKitSurface);
        ASSERT_GT(squares.size(), 30) << "row " << row;
        // The first run may be a square cut by the scrolled edge.
        for (int i = 1; i < squares.size(); ++i) {
            // Run ends are exclusive, so the difference is the exact width, and the 4 px left of
            // each 24 px step must be background.
            EXPECT_EQ(squares[i].second - squares[i].first, 20) << "row " << row << " square " << i;
            EXPECT_EQ(squares[i].first - squares[i - 1].first, 24) << "row " << row << " square " << i;
        }
    }
}

// A card at least 280 wide, centred within its insets.
void checkRenameDialog(const QImage &dialog) {
    ASSERT_EQ(dialog.size(), QSize(600, 320));
    // Half of the 320 px height, so the row crosses a vertically centred card.
    const QList<QPair<int, int>> card = runs(dialog, 160, kKitBarrier);
    ASSERT_FALSE(card.isEmpty());
    // Pixels inside the card that come close to the backdrop colour would split it into several
    // runs, so the outermost edges are used.
    const int cardLeft = card.first().first, cardRight = card.last().second;
    EXPECT_GE(cardRight - cardLeft, 280);
    EXPECT_GE(cardLeft, 40);
    EXPECT_LE(cardRight, 600 - 40);
    // Equal gaps make the edges add up to the image width: a card from 160 to 440 gives 600. The
    // slack of 2 allows the centre to be 1 px off.
    EXPECT_NEAR(cardLeft + cardRight, 600, 2);
}

// The captures in a process of its own, on the platform its environment names; it prints
// where the selected tab and the last tab were.
const char *const kCaptureChild = "ui-kit-captures";
const test::ChildMode captureChild(kCaptureChild, [] {
    KitCaptures captures(qEnvironmentVariable("ZORV_UI_KIT_SHOTS_DIR"));
    const bool saved = captures.captureAll();
    // Has to follow captureAll(), since the shot is filled while the tab view is being captured.
    const TabLine line = tabLineOf(lastTabShot());
    std::printf("[UiKitCaptures] platform %s\n", qPrintable(QGuiApplication::platformName()));
    // The parent test finds this line by a regular expression, so its prefix, the order of the
    // four numbers and the spaces between them must match there.
    std::printf("[UiKitCaptures] tabs %.3f %.3f %.3f %.3f\n", line.left, line.width, line.lastLeft, line.lastWidth);
    // Output to a pipe is buffered in blocks, so the lines are pushed out before the process ends.
    std::fflush(stdout);
    return saved ? 0 : 1;
});

// A variable that is set but empty counts as unset.
QString keptShotsFolder(const QString &fallback) {
    const QString keep = qEnvironmentVariable("ZORV_UI_KIT_SHOTS_DIR");
    return keep.isEmpty() ? fallback : keep;
}
} // namespace

TEST(UiKitCaptures, TabViewHeatMapAndRenameDialog) {
    // Declared before the captures so that the folder outlives them; it is deleted when the test
    // ends, so images are read before that.
    QTemporaryDir temporary;
    KitCaptures captures(keptShotsFolder(temporary.path()));
    ASSERT_TRUE(captures.captureAll());
    const TabShot &shot = lastTabShot();
    EXPECT_EQ(shot.selected, 1);
    EXPECT_EQ(shot.dragged, 3); // the fourth tab is being dragged
    checkTabView(captures.image("ui_kit_tab_view"), tabLineOf(shot));
    checkHeatMap(captures.image("ui_kit_heat_map"));
    checkRenameDialog(captures.image("ui_kit_rename_dialog"));
}

TEST(UiKitCaptures, TheSameOnTheXDisplay) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test.sh runs the tests under xvfb-run)";
    QTemporaryDir temporary;
    // A subfolder keeps the child's images from overwriting those of the first test when both are
    // kept, as the file names are equal.
    const QString folder = keptShotsFolder(temporary.path()) + QStringLiteral("/xcb");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZORV_UI_KIT_SHOTS_DIR"), folder);
    child.setProcessEnvironment(env);
    // Brings the child's error output into the text shown when an assertion below fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test executable again, with the argument that selects the capture mode.
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kCaptureChild)});
    ASSERT_TRUE(child.waitForStarted(10000));
    if (!child.waitForFinished(120000)) {
        child.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        child.waitForFinished(3000);
        FAIL() << "the capture run did not end";
    }
    const QString console = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << console.toStdString();
    // Makes sure the child really drew on xcb and did not merely repeat the first test's platform.
    EXPECT_TRUE(console.contains(QStringLiteral("[UiKitCaptures] platform xcb"))) << console.toStdString();
    const QRegularExpressionMatch tabs =
        QRegularExpression(QStringLiteral("\\[UiKitCaptures\\] tabs (\\S+) (\\S+) (\\S+) (\\S+)")).match(console);
    ASSERT_TRUE(tabs.hasMatch()) << console.toStdString();
    // Captured groups count from 1, as group 0 is the whole match; the order is that of TabLine's
    // fields.
    const TabLine line{tabs.captured(1).toDouble(), tabs.captured(2).toDouble(), tabs.captured(3).toDouble(),
                       tabs.captured(4).toDouble()};
    // Only files and console text are left of the child by now, so the images are loaded from its
    // folder.
    auto image = [&folder](const char *name) { return QImage(folder + u'/' + QLatin1String(name) + ".png"); };
    checkTabView(image("ui_kit_tab_view"), line);
    checkHeatMap(image("ui_kit_heat_map"));
    checkRenameDialog(image("ui_kit_rename_dialog"));
}
