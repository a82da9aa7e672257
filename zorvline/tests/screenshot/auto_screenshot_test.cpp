// The screenshot runner: its arguments, its target list, its output folder and its loop.
#include "core/hooks/app_startup_hooks.h"
#include "core/lifecycle/pending_writes.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/screenshot/screenshot_service.h"
#include "debug/screenshot_startup.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
// Sets (or, for none, removes) an environment variable for the life of the object.
class ScopedVariable {
public:
    // Records the value in force beforehand as an optional, so an unset variable and one set to an
    // empty string stay distinct when the destructor restores them.
    ScopedVariable(const char *name, std::optional<QString> value) : _name(name) {
        if (qEnvironmentVariableIsSet(name))
            _before = qEnvironmentVariable(name);
        set(value);
    }
    // An earlier state of "not set" is an empty optional, so set() removes the variable again
    // rather than leaving an empty one behind. Several instances in one scope unwind in reverse
    // order, as locals do.
    ~ScopedVariable() { set(_before); }

private:
    void set(const std::optional<QString> &value) {
        if (value)
            qputenv(_name, value->toUtf8());
        else
            qunsetenv(_name);
    }
    // Only the pointer is kept, not the text, and the destructor reads it again. The name has to
    // outlive the object, which the string literals passed here do.
    const char *_name;
    std::optional<QString> _before;
};

// The runner keeps its state and hooks in statics shared by the whole process, so each test is
// bracketed by resetForTests(). The exit hook is replaced by one that only records the status; a
// run can then reach its end without taking the test program down with it.
class AutoScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        AutoScreenshotRunner::resetForTests();
        _navigator = AutoScreenshotRunner::navigatorKey;
        _exit = AutoScreenshotRunner::exitProcess;
        // The lambda captures this fixture object, so it must not stay installed after the test;
        // TearDown puts the saved hook back.
        AutoScreenshotRunner::exitProcess = [this](int status) { exitStatus = status; };
    }
    void TearDown() override {
        AutoScreenshotRunner::navigatorKey = _navigator;
        AutoScreenshotRunner::exitProcess = _exit;
        AutoScreenshotRunner::resetForTests();
    }
    // Keeps the order of the target list and any duplicates, so a comparison with an expected list
    // checks both.
    static QStringList stems() {
        QStringList out;
        for (const ScreenshotTarget &t : AutoScreenshotRunner::targets())
            out << t.fileStem;
        return out;
    }
    // Stays empty until the runner calls exitProcess, which keeps "never asked to exit" apart from
    // "exited with status 0".
    std::optional<int> exitStatus;

private:
    std::function<QWidget *()> _navigator;
    std::function<void(int)> _exit;
};

// The order matters as well as the names: the table below cuts the first five entries out with
// mid(0, 5) and expects them for the ai_team group.
const QStringList kAllStems = {QStringLiteral("01_ai_team_main"), QStringLiteral("02_employee_list"),
                               QStringLiteral("03_skill_list"),   QStringLiteral("04_project_config"),
                               QStringLiteral("05_device_list"),  QStringLiteral("06_sync_list"),
                               QStringLiteral("07_settings"),     QStringLiteral("08_space_list"),
                               QStringLiteral("09_main_page")};
// A shown 600 x 400 window around a router at "/note", the runner's navigator for its life.
struct RunnerWindow {
    // Declared before the window, so it is built first and destroyed last: the window, with the
    // router's view as its child, goes away while the router still exists.
    Router router{QStringLiteral("/note")};
    QWidget window;
    // Clears the process-wide route history before the router is used, so locations visited by an
    // earlier test do not carry over. The order is history, navigation helper, space provider,
    // then the view and the window.
    RunnerWindow() {
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
        auto *box = new QVBoxLayout(&window);
        // Without margins the router's view covers the whole window, so a capture holds the page
        // from edge to edge.
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router.view(&window));
        window.resize(600, 400);
        window.show();
        // The lambda holds this object's address, and the destructor does not take it out again.
        // AutoScreenshotTest's TearDown restores the earlier navigator, so use this struct in
        // tests of that fixture.
        AutoScreenshotRunner::navigatorKey = [this] { return static_cast<QWidget *>(router.view()); };
    }
    ~RunnerWindow() { GlobalRouteHistoryService::instance().reset(); }
};
} // namespace

TEST_F(AutoScreenshotTest, ScreenshotAloneListsTheNineBuiltInTargetsInOrder) {
    // Removes a value that the surrounding shell may have set; otherwise the extra activation line
    // and other targets could upset the exact log comparison below.
    ScopedVariable variable("ZORVLINE_SCREENSHOT", std::nullopt);
    test::LogCapture log;
    AutoScreenshotRunner::parseArgs({QStringLiteral("zorvline"), QStringLiteral("--screenshot")});
    AutoScreenshotRunner::ensureTargets();
    EXPECT_TRUE(AutoScreenshotRunner::enabled);
    EXPECT_FALSE(AutoScreenshotRunner::outputDir.has_value());
    EXPECT_EQ(log.lines(), QStringList({
                               QStringLiteral("[AutoScreenshot] 目标页面: 9 个"),
                               QStringLiteral("[AutoScreenshot]   - 01_ai_team_main: /mobile/ai-team"),
                               QStringLiteral("[AutoScreenshot]   - 02_employee_list: /mobile/ai/employee/list"),
                               QStringLiteral("[AutoScreenshot]   - 03_skill_list: /mobile/ai/skill/list"),
                               QStringLiteral("[AutoScreenshot]   - 04_project_config: /mobile/ai/project-config"),
                               QStringLiteral("[AutoScreenshot]   - 05_device_list: /mobile/devices"),
                               QStringLiteral("[AutoScreenshot]   - 06_sync_list: /mobile/sync/list"),
                               QStringLiteral("[AutoScreenshot]   - 07_settings: /mobile/settings"),
                               QStringLiteral("[AutoScreenshot]   - 08_space_list: /mobile/space/list"),
                               QStringLiteral("[AutoScreenshot]   - 09_main_page: /mobile"),
                           }));
}

// Each case starts from a fresh runner; the variable is set (or not) for the case alone.
TEST_F(AutoScreenshotTest, ArgumentsAndVariableTable) {
    // One row of the table. An empty optional for either variable means it is unset, which is a
    // different case from an empty string.
    struct Case {
        const char *what;
        QStringList arguments;
        std::optional<QString> variable;
        std::optional<QString> dirVariable;
        bool enabled;
        std::optional<QString> outputDir;
        QStringList stems;
        // May be shorter than the real log: only as many lines as are listed here are compared.
        // With an empty list that comparison says nothing, and the line count at the end of the
        // loop is the only check on the log.
        QStringList firstLines; // the log starts with these
    };
    // The single word "sync" stands for a group of three pages, so "sync,/mobile/note" gives 3 + 1
    // = 4 targets.
    const QStringList syncStems = {QStringLiteral("06_sync_list"), QStringLiteral("07_settings"),
                                   QStringLiteral("08_space_list")};
    const QStringList aiTeamStems = kAllStems.mid(0, 5);
    const std::vector<Case> cases = {
        {"sync then a custom route",
         {QStringLiteral("--screenshot=sync,/mobile/note")},
         {}, {}, true, {},
         syncStems + QStringList{QStringLiteral("_mobile_note")},
         {QStringLiteral("[AutoScreenshot] 目标页面: 4 个"), QStringLiteral("[AutoScreenshot]   - 06_sync_list: /mobile/sync/list"),
          QStringLiteral("[AutoScreenshot]   - 07_settings: /mobile/settings"),
          QStringLiteral("[AutoScreenshot]   - 08_space_list: /mobile/space/list"),
          QStringLiteral("[AutoScreenshot]   - _mobile_note: /mobile/note")}},
        {"a blank piece is dropped and main is no target name",
         {QStringLiteral("--screenshot=ai_team, ,main")}, {}, {}, true, {}, aiTeamStems,
         {QStringLiteral("[AutoScreenshot] 目标页面: 5 个")}},
        {"the folder alone leaves the mode off",
         {QStringLiteral("--screenshot-dir=/tmp/shots/")}, {}, {}, false, QStringLiteral("/tmp/shots/"), {}, {}},
        {"an empty list means all", {QStringLiteral("--screenshot=")}, {}, {}, true, {}, kAllStems,
         {QStringLiteral("[AutoScreenshot] 目标页面: 9 个")}},
        {"all twice is every page twice", {QStringLiteral("--screenshot=all,all")}, {}, {}, true, {},
         kAllStems + kAllStems, {QStringLiteral("[AutoScreenshot] 目标页面: 18 个")}},
        {"names are case-sensitive; unknown names alone mean all", {QStringLiteral("--screenshot=Sync,ALL,note")}, {},
         {}, true, {}, kAllStems, {}},
        {"user verification is no part of all", {QStringLiteral("--screenshot=user_verify")}, {}, {}, true, {},
         {QStringLiteral("verify_page_desktop")}, {QStringLiteral("[AutoScreenshot] 目标页面: 1 个"),
                                                   QStringLiteral("[AutoScreenshot]   - verify_page_desktop: /verify")}},
        {"dashes and slashes become underscores", {QStringLiteral("--screenshot=/mobile/note-list")}, {}, {}, true, {},
         {QStringLiteral("_mobile_note_list")}, {}},
        {"a longer word with the prefix turns the mode on", {QStringLiteral("--screenshots")}, {}, {}, true, {},
         kAllStems, {}},
        {"a later folder replaces an earlier one",
         {QStringLiteral("--screenshot-dir=/a"), QStringLiteral("--screenshot"), QStringLiteral("--screenshot-dir=/b")},
         {}, {}, true, QStringLiteral("/b"), kAllStems, {}},
        {"start-up hands the folder variable over after the process's own arguments",
         {QStringLiteral("--screenshot-dir=/a")}, QStringLiteral("sync"), QStringLiteral("/env"), true,
         QStringLiteral("/env"), syncStems, {}},
        {"the variable turns the mode on and names its folder", {QStringLiteral("zorvline")}, QStringLiteral("/note"),
         QStringLiteral("/env/dir"), true, QStringLiteral("/env/dir"), {QStringLiteral("_note")},
         {QStringLiteral("[AutoScreenshot] 通过环境变量激活: /note"), QStringLiteral("[AutoScreenshot] 目标页面: 1 个")}},
        {"an empty variable leaves the mode off", {QStringLiteral("zorvline")}, QStringLiteral(""), QStringLiteral("/x"),
         false, QStringLiteral("/x"), {}, {}},
        {"other arguments are ignored", {QStringLiteral("zorvline"), QStringLiteral("-screenshot"), QStringLiteral("/note")},
         {}, {}, false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The target list, the mode and the folder live in statics, so without this a row would
        // start with what the row before it had parsed.
        AutoScreenshotRunner::resetForTests();
        ScopedVariable variable("ZORVLINE_SCREENSHOT", c.variable);
        ScopedVariable dirVariable("ZORVLINE_SCREENSHOT_DIR", c.dirVariable);
        test::LogCapture log;
        // As start-up hands them over.
        AutoScreenshotRunner::parseArgs(screenshotArguments(c.arguments));
        // Must follow parseArgs, since the list is built from what was parsed. It is called for
        // rows with the mode off too, where it has to add no target and log nothing.
        AutoScreenshotRunner::ensureTargets();
        EXPECT_EQ(AutoScreenshotRunner::enabled, c.enabled);
        EXPECT_EQ(AutoScreenshotRunner::outputDir, c.outputDir);
        EXPECT_EQ(stems(), c.stems);
        EXPECT_EQ(log.lines().mid(0, c.firstLines.size()), c.firstLines);
        // With the mode off the log must be empty. With it on there is one heading line plus one
        // line per target, and one more when a non-empty variable turned the mode on: "/note" from
        // the variable gives 2 + 1 = 3 lines, "all,all" gives 1 + 18 = 19.
        if (!c.enabled)
            EXPECT_TRUE(log.lines().isEmpty());
        else
            EXPECT_EQ(log.lines().size(), (c.variable && !c.variable->isEmpty() ? 2 : 1) + c.stems.size());
    }
}

TEST_F(AutoScreenshotTest, OutputFolderIsNormalisedAndAnEmptyNameMeansTheDefaultFolder) {
    QTemporaryDir home;
    // Moves the default folder into the temporary directory, so the test creates nothing in the
    // real home. XDG_CONFIG_HOME goes with it because Qt on Linux looks there for a user setting
    // that could place Documents elsewhere.
    ScopedVariable homeVariable("HOME", home.path());
    ScopedVariable config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    const QString documents = home.filePath(QStringLiteral("Documents/screenshots"));
    const QString previous = QDir::currentPath();
    // "C:/shots" is a relative path on Linux and would be created below the current directory, so
    // that directory is moved into the temporary one for the length of the test.
    QDir::setCurrent(home.path());
    struct Case {
        std::optional<QString> named;
        QString expected;
        // Whether the folder is announced in the log: it is when a usable name was given, while
        // falling back to the default stays silent.
        bool logged;
    };
    const std::vector<Case> cases = {
        {home.filePath(QStringLiteral("shots/")), home.filePath(QStringLiteral("shots")), true},
        {QStringLiteral("  ") + home.filePath(QStringLiteral("a\\b\\")) + QStringLiteral(" "), home.filePath(QStringLiteral("a/b")), true},
        {QStringLiteral("C:\\shots\\"), QStringLiteral("C:/shots"), true},
        {std::nullopt, documents, false},
        {QStringLiteral(""), documents, false},
        {QStringLiteral("/"), documents, false},
        {QStringLiteral("//"), documents, false},
        {QStringLiteral("\\\\"), documents, false},
        {QStringLiteral("   "), documents, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named.value_or(QStringLiteral("<none>")).toStdString());
        AutoScreenshotRunner::outputDir = c.named;
        test::LogCapture log;
        const QString dir = test::run(AutoScreenshotRunner::_getOutputDirectory());
        EXPECT_EQ(dir, c.expected);
        // absoluteFilePath leaves an absolute path as it is and resolves "C:/shots" against the
        // temporary home, so one check covers both kinds. It also shows that the folder is created
        // by the call, not merely named.
        EXPECT_TRUE(QFileInfo(QDir(home.path()).absoluteFilePath(dir)).isDir());
        EXPECT_EQ(log.lines(), c.logged ? QStringList{QStringLiteral("[AutoScreenshot] 输出目录: ") + c.expected}
                                        : QStringList());
    }
    // Done before the QTemporaryDir is destroyed at the end of the scope, so the process is not
    // left standing in a deleted directory.
    QDir::setCurrent(previous);
}

// A folder that cannot be made ends the run at once with status 1 instead of leaving the process up.
TEST_F(AutoScreenshotTest, AnOutputFolderThatCannotBeMadeEndsTheRunWithOne) {
    QTemporaryDir dir;
    // An ordinary file takes the place of the parent folder, so "file/sub" cannot be created.
    // Unlike a folder with its permissions removed, this also fails for a privileged user.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/note"),
                                     QStringLiteral("--screenshot-dir=") + dir.filePath(QStringLiteral("file/sub"))});
    test::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    test::run(AutoScreenshotRunner::run());
    // The usual pauses before a capture are 3 s and 2.5 s, so ending within 2 s shows that the run
    // gave up before reaching them.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(exitStatus, 1);
    const QStringList lines = log.lines();
    // Exactly three lines: start, failure, exit. A line for the output folder or for the capture
    // loop would mean that the run went on past the folder.
    ASSERT_EQ(lines.size(), 3) << log.text().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[AutoScreenshot] 开始自动截图..."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[AutoScreenshot] 截图失败: "))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("[AutoScreenshot] 自动退出..."));
}

TEST_F(AutoScreenshotTest, OutsideScreenshotModeRunDoesNothing) {
    test::LogCapture log;
    // SetUp has just reset the runner and no arguments are parsed, so the mode is off. The run
    // must return without logging and without asking for an exit.
    test::run(AutoScreenshotRunner::run());
    EXPECT_FALSE(exitStatus.has_value());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AutoScreenshotTest, WithoutANavigatorTheRunEndsWithOne) {
    QTemporaryDir dir;
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/note"), QStringLiteral("--screenshot-dir=") + dir.path()});
    // The hook itself is set but yields null, so the run still prepares its folder and enters the
    // loop before it finds that it has nothing to capture.
    AutoScreenshotRunner::navigatorKey = [] { return static_cast<QWidget *>(nullptr); };
    test::LogCapture log;
    test::run(AutoScreenshotRunner::run());
    EXPECT_EQ(exitStatus, 1);
    // The runner's own lines: a database an earlier test of the process opens may log meanwhile.
    EXPECT_EQ(log.lines().filter(QRegularExpression(QStringLiteral("^\\[AutoScreenshot\\] "))), QStringList({
                               QStringLiteral("[AutoScreenshot] 开始自动截图..."),
                               QStringLiteral("[AutoScreenshot] 输出目录: ") + dir.path(),
                               QStringLiteral("[AutoScreenshot] 开始截图循环..."),
                               QStringLiteral("[AutoScreenshot] navigatorKey.currentContext 为空，无法截图"),
                               QStringLiteral("[AutoScreenshot] 自动退出..."),
                           }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// One target fails (a folder stands where its file would go), the next is saved: status 0.
TEST_F(AutoScreenshotTest, OneSavedFileIsEnoughForStatusZero) {
    RunnerWindow shown;
    Router &router = shown.router;
    QWidget &window = shown.window;
    // Remembered before the run, so the last check can tell that popping leads back to this very
    // page and not merely to a stack of the right depth.
    QWidget *root = router.view()->currentPage();

    QTemporaryDir dir;
    // The route "/blocked" gives the stem "_blocked" and so the file "_blocked.png". A folder of
    // that name makes the save fail although the page itself could be captured.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("_blocked.png")));
    // The failing target comes first on purpose: the run has to carry on after a failure for the
    // second one to be saved. The trailing slash on the folder must be gone again in the paths and
    // log lines compared below.
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/blocked,/mobile/about"),
                                     QStringLiteral("--screenshot-dir=") + dir.path() + u'/'});
    test::LogCapture log;
    test::run(AutoScreenshotRunner::run());
    EXPECT_EQ(exitStatus, 0);
    const QString saved = dir.filePath(QStringLiteral("_mobile_about.png"));
    // The runner's own lines (the router says on the console which locations have no page).
    QStringList lines;
    for (const QString &line : log.lines())
        if (line.startsWith(QStringLiteral("[AutoScreenshot] ")))
            lines << line;
    // The checks below index up to lines[10], so this assertion stops the test before a short log
    // could be read past its end. The entry at index 5 is not compared.
    ASSERT_GE(lines.size(), 11) << log.text().toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("[AutoScreenshot] (1/2) 正在截取: _blocked"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("[AutoScreenshot] 截取失败 _blocked: "))) << lines[4].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("[AutoScreenshot] (2/2) 正在截取: _mobile_about"));
    EXPECT_EQ(lines[7], QStringLiteral("[AutoScreenshot] 已保存: %1 (%2 bytes)").arg(saved).arg(QFileInfo(saved).size()));
    EXPECT_EQ(lines[8], QStringLiteral("[AutoScreenshot] 截图完成: 成功 1, 失败 1"));
    EXPECT_EQ(lines[9], QStringLiteral("[AutoScreenshot] 输出目录: ") + dir.path());
    EXPECT_EQ(lines[10], QStringLiteral("[AutoScreenshot] 自动退出..."));
    // The whole window at its pixel ratio.
    const QImage image(saved);
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
    // The saved target was popped again; the failed one is left as it was (no back step).
    EXPECT_EQ(router.view()->depth(), 2);
    // The depth of 2 was the root plus the page of the failed target, so a single pop must bring
    // the root back.
    router.pop();
    EXPECT_EQ(router.view()->currentPage(), root);
}

// The separator may be x, X or *, with blanks allowed around the numbers, and both sides must be
// positive. " 400 * 300 " gives 400 x 300, while a zero, a minus sign, a missing half or text that
// is no number leaves windowSize empty.
TEST_F(AutoScreenshotTest, WindowSizeArgument) {
    const struct {
        const char *argument;
        std::optional<QSize> size;
    } cases[] = {
        {"--screenshot-size=320x320", QSize(320, 320)},
        {"--screenshot-size=1280X720", QSize(1280, 720)},
        {"--screenshot-size= 400 * 300 ", QSize(400, 300)},
        {"--screenshot-size=0x320", std::nullopt},
        {"--screenshot-size=320", std::nullopt},
        {"--screenshot-size=-320x320", std::nullopt},
        {"--screenshot-size=宽x高", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        AutoScreenshotRunner::resetForTests();
        test::LogCapture log;
        AutoScreenshotRunner::parseArgs({QString::fromUtf8(c.argument)});
        EXPECT_EQ(AutoScreenshotRunner::windowSize, c.size);
        // The size alone does not turn the mode on; a size that cannot be read is said.
        EXPECT_FALSE(AutoScreenshotRunner::enabled);
        // A size that was read adds no line; one that was refused adds exactly one.
        EXPECT_EQ(log.lines().size(), c.size ? 0 : 1) << log.text().toStdString();
    }
}

// A page that holds the capture is captured only once it lets go; the window takes the size.
TEST_F(AutoScreenshotTest, TheCaptureWaitsForAHoldAndTheWindowTakesTheSize) {
    RunnerWindow shown;

    QTemporaryDir dir;
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/mobile/about"), QStringLiteral("--screenshot-dir=") + dir.path(),
                                     QStringLiteral("--screenshot-size=480x360")});
    // Held from before the push until 3 s after the usual pause (3 s, then 2.5 s) is over.
    std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    // The hold lasts as long as the shared pointer returned by holdCapture(): the count is 1 here
    // and drops again when the last copy is released.
    EXPECT_EQ(AutoScreenshotRunner::captureHolds(), 1);
    // 8.5 s is the usual 3 s + 2.5 s = 5.5 s plus 3 s more, so a runner that ignored the hold
    // would save before this line is logged. The timer can only fire once test::run turns the
    // event loop, so the capture created below still sees the line.
    QTimer::singleShot(8500ms, [&hold] {
        LogUtil::print(QStringLiteral("[test] let go"));
        hold.reset();
    });
    test::LogCapture log;
    test::run(AutoScreenshotRunner::run());
    EXPECT_EQ(AutoScreenshotRunner::captureHolds(), 0);
    EXPECT_EQ(exitStatus, 0);
    const QStringList lines = log.lines();
    const qsizetype letGo = lines.indexOf(QStringLiteral("[test] let go"));
    // The saved line also carries a path and a byte count, so it is found by its prefix. If
    // nothing was saved this stays -1 and the comparison with letGo fails.
    qsizetype saved = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("[AutoScreenshot] 已保存: ")))
            saved = i;
    // Checked first, because with letGo at -1 any saved line would pass the comparison that
    // follows.
    ASSERT_GE(letGo, 0) << log.text().toStdString();
    EXPECT_GT(saved, letGo) << log.text().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("[AutoScreenshot] 窗口大小: 480x360"))) << log.text().toStdString();
    // The text means "still not ready". Its absence shows that the wait ended because the hold was
    // released and not because the runner lost patience.
    EXPECT_FALSE(log.text().contains(QStringLiteral("仍未就绪")));
    const QImage image(dir.filePath(QStringLiteral("_mobile_about.png")));
    // The window started at 600 x 400, so an image of 480 x 360 times the pixel ratio proves that
    // the size argument reached the window before the capture.
    EXPECT_EQ(image.size(), QSize(480, 360) * shown.window.devicePixelRatio());
}

// The settled pace captures once a page's later step has run and the window has settled, and
// long before the fixed pauses (3 s, then 2.5 s) would have let it.
TEST_F(AutoScreenshotTest, TheSettledPaceWaitsForAPagesLaterStepAndNotForTheFixedPauses) {
    RunnerWindow shown;
    QTemporaryDir dir;
    // Has to be set before parseArgs; the assertion after it stops the test if the pace was not
    // taken up, since the timing checks would then mean nothing.
    ScopedVariable pace("ZORVLINE_SCREENSHOT_PACE", QStringLiteral("settled"));
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/mobile/about"), QStringLiteral("--screenshot-dir=") + dir.path()});
    ASSERT_TRUE(AutoScreenshotRunner::settledPace);
    // A child added to a window that is already shown stays hidden until show() is called, so red
    // can reach the capture only through the later step. The window owns the widget.
    auto *mark = new QWidget(&shown.window);
    mark->setGeometry(0, 0, 40, 40);
    mark->setAutoFillBackground(true);
    // Registers the step as a pending wait that the settled pace has to respect. At 1.5 s it comes
    // well before the 5.5 s of the fixed pauses, which leaves room to tell the two paces apart.
    screenshotLater(1500ms, mark, [mark] {
        LogUtil::print(QStringLiteral("[test] later step"));
        QPalette red = mark->palette();
        red.setColor(QPalette::Window, Qt::red);
        mark->setPalette(red);
        mark->raise();
        mark->show();
    });
    QTimer fixed;
    fixed.setSingleShot(true);
    QObject::connect(&fixed, &QTimer::timeout, [] { LogUtil::print(QStringLiteral("[test] fixed pauses over")); });
    fixed.start(5500ms);
    test::LogCapture log;
    test::run(AutoScreenshotRunner::run());
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(screenshotWaitsPending(), 0);
    const QStringList lines = log.lines();
    const qsizetype step = lines.indexOf(QStringLiteral("[test] later step"));
    const qsizetype over = lines.indexOf(QStringLiteral("[test] fixed pauses over"));
    qsizetype saved = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("[AutoScreenshot] 已保存: ")))
            saved = i;
    ASSERT_GE(step, 0) << log.text().toStdString();
    EXPECT_GT(saved, step) << log.text().toStdString();
    // Either the run ended before the 5.5 s timer fired, so the line is missing, or the timer
    // fired after the file was saved. Both show that the fixed pauses were not waited for.
    EXPECT_TRUE(over < 0 || over > saved) << log.text().toStdString();
    const QImage image(dir.filePath(QStringLiteral("_mobile_about.png")));
    ASSERT_FALSE(image.isNull());
    // (20, 20) is the middle of the 40 x 40 mark, scaled to image pixels by the window's ratio.
    EXPECT_EQ(image.pixelColor(QPoint(20, 20) * shown.window.devicePixelRatio()), QColor(Qt::red));
}

// The program quits during a run (its window closed, a signal): the exit stops the run at its
// pause, so that nothing of it is left waiting past the end, and the exit, not the run, ends the
// process.
TEST_F(AutoScreenshotTest, TheProgramsExitStopsARunUnderWay) {
    RunnerWindow shown;
    QTemporaryDir dir;
    AutoScreenshotRunner::parseArgs({QStringLiteral("--screenshot=/mobile/about"), QStringLiteral("--screenshot-dir=") + dir.path()});
    test::LogCapture log;
    auto ended = std::make_shared<bool>(false); // shared: a failed case leaves the run behind
    // The flag is passed as a parameter, not captured: a coroutine keeps its parameters in its own
    // frame, while captures would belong to the lambda object, which is gone at the end of this
    // statement although the run is still suspended.
    fireAndForget([](std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await AutoScreenshotRunner::run();
        *done = true;
    }(ended));
    // No event loop has turned yet, so the run has gone only as far as its first suspension and is
    // certainly under way when the exit begins.
    ASSERT_TRUE(AutoScreenshotRunner::isRunning());
    test::run(finishWritesBeforeQuit());
    // Nothing is processed between the exit's work and this check, so the exit must itself have
    // waited for the run to finish.
    EXPECT_TRUE(*ended) << log.text().toStdString();
    EXPECT_FALSE(AutoScreenshotRunner::isRunning());
    EXPECT_EQ(exitStatus, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[AutoScreenshot] 程序退出，截图停止"))) << log.text().toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // No later run starts once the program quits.
    fireAndForget([](std::shared_ptr<bool> done) -> QCoro::Task<> {
        *done = false;
        co_await AutoScreenshotRunner::run();
        *done = true;
    }(ended));
    // Checked right after the call with no event loop in between: run() has to return without
    // suspending. The coroutine set the flag to false first, so the true left over from the
    // earlier run cannot pass for this one.
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(AutoScreenshotRunner::isRunning());
}

TEST(ScreenshotWaitUntil, HoldsTheCaptureUntilTheConditionTheLimitOrThePageGoes) {
    AutoScreenshotRunner::resetForTests();
    auto page = std::make_unique<QObject>();
    page->setObjectName(QStringLiteral("WaitPage"));
    int asked = 0;
    bool ready = false;
    QTimer::singleShot(150ms, [&ready] { ready = true; });
    // Held while it waits, let go once the condition holds.
    int heldWhileWaiting = 0;
    // Polled by the wait. It records the highest number of holds seen while it is asked, since
    // after the wait the count is back at 0 and could not show that the capture had been held.
    const std::function<bool()> condition = [&] {
        ++asked;
        heldWhileWaiting = std::max(heldWhileWaiting, AutoScreenshotRunner::captureHolds());
        return ready;
    };
    EXPECT_TRUE(test::run(screenshotWaitUntil(page.get(), condition)));
    EXPECT_EQ(heldWhileWaiting, 1);
    // The condition turns true only after 150 ms, so a second question proves that the wait polls
    // and does not ask just once.
    EXPECT_GT(asked, 1);
    EXPECT_EQ(AutoScreenshotRunner::captureHolds(), 0);

    // Bounded: a condition that never holds gives up after the limit, with a line naming the page.
    test::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const std::function<bool()> never = [] { return false; };
    // The lower bound below shows that the full 200 ms limit is used, the generous upper one that
    // it does end the wait.
    EXPECT_FALSE(test::run(screenshotWaitUntil(page.get(), never, 200ms)));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(log.contains(QStringLiteral("[screenshotWaitUntil] WaitPage not ready after"))) << log.text().toStdString();
    EXPECT_EQ(AutoScreenshotRunner::captureHolds(), 0);

    // The page deleted while it waits: it ends at once and never asks the condition again.
    asked = 0;
    bool askedAfterDeletion = false;
    // The raw pointer is what the wait receives, while the unique_ptr is emptied by the timer. The
    // condition can therefore test page for null to notice that it is asked too late.
    QObject *raw = page.get();
    QTimer::singleShot(100ms, [&page] { page.reset(); });
    const std::function<bool()> watching = [&] {
        askedAfterDeletion = askedAfterDeletion || !page;
        ++asked;
        return false;
    };
    clock.restart();
    // The limit here is 10 s and the page goes after 100 ms, so returning within 5 s can only come
    // from the deletion.
    EXPECT_FALSE(test::run(screenshotWaitUntil(raw, watching, 10s)));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(askedAfterDeletion);
    // Without this, a wait that never asked the condition at all would also pass the check on
    // askedAfterDeletion.
    EXPECT_GT(asked, 0);
    EXPECT_EQ(AutoScreenshotRunner::captureHolds(), 0);
}

TEST(ScreenshotStartup, TheStartUpSlotsReachTheRunnerAndTheService) {
    AutoScreenshotRunner::resetForTests();
    installScreenshotStartupHooks();
    // A reference to the shared instance, not a copy, so the assignment of a fresh AppStartupHooks
    // at the end empties the slots for the tests that follow.
    auto &hooks = AppStartupHooks::instance();
    ASSERT_TRUE(hooks.screenshotParseArgs && hooks.screenshotEnsureTargets && hooks.isScreenshotMode &&
                hooks.registerScreenshotScreens && hooks.runScreenshots);
    // Installing the hooks alone must not turn the mode on; that happens only when the arguments
    // pass through the parse slot.
    EXPECT_FALSE(hooks.isScreenshotMode());
    hooks.screenshotParseArgs({QStringLiteral("--screenshot=sync")});
    hooks.screenshotEnsureTargets();
    EXPECT_TRUE(hooks.isScreenshotMode());
    EXPECT_EQ(AutoScreenshotRunner::targets().size(), 3);

    // Cleared first, so that finding it set afterwards proves that registerScreenshotScreens did
    // it.
    ScreenshotService::navigatorKey = nullptr;
    hooks.registerScreenshotScreens();
    ASSERT_TRUE(ScreenshotService::navigatorKey);
    EXPECT_EQ(ScreenshotService::navigatorKey(), Routes::webRouter().view());
    ScreenshotService::navigatorKey = nullptr;
    hooks = AppStartupHooks();
    AutoScreenshotRunner::resetForTests();
}
