/*
 * Walks a list of routes, shows each one above the current page, saves the window as a PNG and
 * goes back, then ends the process with a status that tells whether anything was saved. parseArgs
 * fills the settings and the target list, ensureTargets adds the defaults, and run does the walk,
 * so they belong in that order. Waiting goes through runnerWait, which throws once a stop was
 * asked for; that exception unwinds the nested coroutines up to run. The waits follow one of two
 * paces: fixed delays, or a settled pace that watches paints and pending work and moves on early.
 */
#include "core/screenshot/auto_screenshot.h"

#include "core/route/routes.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QBuffer>
#include <QCoreApplication>
#include "core/screenshot/screenshot_wait.h"
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <utility>
#include <stdexcept>

namespace zorv {
namespace {
using namespace std::chrono_literals;

QList<ScreenshotTarget> &runnerTargets() {
    static QList<ScreenshotTarget> list;
    return list;
}

void runnerSay(const QString &line) { LogUtil::print(QStringLiteral("[AutoScreenshot] ") + line); }

QString runnerErrorText(std::exception_ptr error) { return describeException(error).text; }

// C++ errors carry no stack trace; the error's type stands in for it.
QString runnerErrorTrace(std::exception_ptr error) { return describeException(error).typeName; }

// Duplicates are kept: "all,sync" lists the three sync routes twice, and the second round replaces
// the files of the first.
void addRunnerTarget(const QString &route, const QString &stem) { runnerTargets().append({route, stem}); }

// Raised by holdCapture and lowered when the last copy of its handle goes. It is a plain int, so
// handles must be taken and released on the runner's thread.
int g_captureHolds = 0;

// The program is quitting: the run ends at its next pause instead of waiting past the end.
struct RunnerStopped {};
// Set by stop and cleared only by resetForTests, so a run started after a stop returns at once.
bool g_runnerStopping = false;
bool g_runnerRunning = false;

// The pauses under way, ended at once by a stop.
QSet<QTimer *> &runnerPauses() {
    static QSet<QTimer *> pauses;
    return pauses;
}

// A pause's timer, known to a stop for as long as it lives.
struct RunnerPause {
    QTimer timer;
    RunnerPause() { runnerPauses().insert(&timer); }
    // The set holds bare addresses, so the timer must leave it before it dies; otherwise stop
    // would restart a destroyed timer.
    ~RunnerPause() { runnerPauses().remove(&timer); }
    RunnerPause(const RunnerPause &) = delete;
    RunnerPause &operator=(const RunnerPause &) = delete;
};

// The runner's own pauses: fixed, and not counted as a page's wait.
QCoro::Task<> runnerWait(std::chrono::milliseconds duration) {
    // Checked before the pause for a stop that came while no pause was under way, and after it for
    // a stop that cut this one short.
    if (g_runnerStopping)
        throw RunnerStopped{};
    RunnerPause pause;
    pause.timer.setTimerType(Qt::PreciseTimer);
    pause.timer.setSingleShot(true);
    pause.timer.start(duration);
    co_await pause.timer;
    if (g_runnerStopping)
        throw RunnerStopped{};
}

// Notes when a widget last painted, while the settled pace runs.
class RunnerPaintWatch : public QObject {
public:
    RunnerPaintWatch() {
        // Started here so that sincePaint has a valid clock before the first paint.
        _sincePaint.start();
        // Installed on the application, the filter sees the paints of all its widgets, not just
        // those of the page being captured.
        qApp->installEventFilter(this);
    }
    ~RunnerPaintWatch() override { qApp->removeEventFilter(this); }
    // Clears the flag but not the clock. sincePaint may therefore be large already, and it is the
    // flag that makes _settle wait for a new paint.
    void forget() { _painted = false; }
    bool painted() const { return _painted; }
    qint64 sincePaint() const { return _sincePaint.elapsed(); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            _painted = true;
            _sincePaint.restart();
        }
        // False lets the event go on to its receiver; true would swallow it and nothing would be
        // drawn.
        return false;
    }

private:
    QElapsedTimer _sincePaint;
    bool _painted = false;
};

// Set only during a run at the settled pace; _settle returns at once while it is null.
RunnerPaintWatch *g_paintWatch = nullptr;

// Work a page still has under way.
bool runnerPageBusy() {
    // The thread pool count covers the whole application, so a long task unrelated to the page
    // also counts as busy, until the limit of _settle ends the wait.
    return g_captureHolds > 0 || screenshotWaitsPending() > 0 || sqliteJobsInFlight() > 0 ||
           QThreadPool::globalInstance()->activeThreadCount() > 0;
}

// How long the window must stay unpainted, with nothing under way, to count as settled for a
// capture, and after the back step (the next capture waits for its own page anyway).
constexpr std::chrono::milliseconds kSettledQuiet{400};
constexpr std::chrono::milliseconds kSettledQuietAfterBack{100};

// "320x320" (also with "X" or "*"); none unless both sides are positive.
std::optional<QSize> parseWindowSize(const QString &text) {
    // At most five digits a side, so toInt cannot overflow. "100000x5" does not match; "0x320"
    // matches but is refused by the size check below.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX*]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

// The navigator context, or an error when there is none to find a router from.
QWidget *runnerNavigator() {
    // navigatorKey can be replaced and may be empty; calling an empty std::function would throw
    // std::bad_function_call.
    QWidget *context = AutoScreenshotRunner::navigatorKey ? AutoScreenshotRunner::navigatorKey() : nullptr;
    if (!context)
        throw std::runtime_error("no router can be found: the root navigator has no context");
    return context;
}

void writeScreenshotFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and puts it in place on commit. If a step fails, an
    // earlier picture of the same name stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}
} // namespace

// view() without a parent does not create the navigator, so this answers null until the
// application has built it.
std::function<QWidget *()> AutoScreenshotRunner::navigatorKey = [] { return Routes::webRouter().view(); };
// QCoreApplication::exit only asks the event loop to end and then returns, so code that calls
// exitProcess must itself return afterwards.
std::function<void(int)> AutoScreenshotRunner::exitProcess = [](int status) { QCoreApplication::exit(status); };

const QList<ScreenshotTarget> &AutoScreenshotRunner::targets() { return runnerTargets(); }

std::shared_ptr<void> AutoScreenshotRunner::holdCapture() {
    ++g_captureHolds;
    // A shared_ptr runs its deleter even for a null pointer, which makes it a plain scope guard.
    // Copies share one hold, released with the last of them.
    return std::shared_ptr<void>(nullptr, [](void *) { --g_captureHolds; });
}

int AutoScreenshotRunner::captureHolds() { return g_captureHolds; }

void AutoScreenshotRunner::stop() {
    // The flag comes first, so that a pause woken below finds it set and throws.
    g_runnerStopping = true;
    // start(0) makes the timer fire from the event loop rather than here, so no pause ends, and
    // the set does not change, during this loop.
    for (QTimer *pause : std::as_const(runnerPauses()))
        pause->start(0);
}

bool AutoScreenshotRunner::isRunning() { return g_runnerRunning; }

// Leaves the hold count to the handles still alive and the running flag to the guard in run. The
// navigatorKey and exitProcess hooks also stay as they are.
void AutoScreenshotRunner::resetForTests() {
    g_runnerStopping = false;
    enabled = false;
    outputDir.reset();
    windowSize.reset();
    holdLimit = std::chrono::milliseconds(60000);
    settledPace = false;
    runnerTargets().clear();
}

void AutoScreenshotRunner::parseArgs(const QStringList &arguments) {
    if (qEnvironmentVariable("ZORVLINE_SCREENSHOT_PACE") == u"settled")
        settledPace = true;
    const QString variable = qEnvironmentVariable("ZORVLINE_SCREENSHOT");
    // The environment is read before the arguments, so --screenshot-dir= overrides its folder,
    // while targets from both add up.
    if (!variable.isEmpty()) {
        enabled = true;
        _parseTargets(variable);
        if (qEnvironmentVariableIsSet("ZORVLINE_SCREENSHOT_DIR"))
            outputDir = qEnvironmentVariable("ZORVLINE_SCREENSHOT_DIR");
        runnerSay(QStringLiteral("通过环境变量激活: ") + variable);
    }
    static const QString dirPrefix = QStringLiteral("--screenshot-dir=");
    static const QString sizePrefix = QStringLiteral("--screenshot-size=");
    for (const QString &argument : arguments) {
        // The two longer prefixes must be tested first, since they also begin with "--screenshot".
        // On their own they set a value without enabling the run.
        if (argument.startsWith(dirPrefix)) {
            outputDir = argument.mid(dirPrefix.size());
        } else if (argument.startsWith(sizePrefix)) {
            // An invalid size also clears one given earlier; the window then keeps the size it
            // has.
            windowSize = parseWindowSize(argument.mid(sizePrefix.size()));
            if (!windowSize)
                runnerSay(QStringLiteral("窗口大小无效（应为 宽x高）: ") + argument.mid(sizePrefix.size()));
        } else if (argument.startsWith(QStringLiteral("--screenshot"))) {
            enabled = true;
            const qsizetype eq = argument.indexOf(u'=');
            // "--screenshot" and "--screenshot=" only enable the run, and ensureTargets then fills
            // in the targets. "--screenshot=/verify,sync" adds four.
            if (eq >= 0 && eq + 1 < argument.size())
                _parseTargets(argument.mid(eq + 1));
        }
    }
}

void AutoScreenshotRunner::_parseTargets(const QString &list) {
    for (QString piece : list.split(u',')) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        // A piece that is neither a known group nor starts with a slash is dropped without a
        // message.
        if (piece == u"all") {
            _addAllTargets();
        } else if (piece == u"ai_team") {
            _addAiTeamTargets();
        } else if (piece == u"sync") {
            _addSyncTargets();
        } else if (piece == u"user_verify") {
            _addUserVerifyTargets();
        } else if (piece.startsWith(u'/')) {
            QString stem = piece;
            // "/mobile/ai-team" becomes the file stem "_mobile_ai_team".
            stem.replace(u'/', u'_').replace(u'-', u'_');
            addRunnerTarget(piece, stem);
        }
    }
}

// Five, three and one make nine targets, whose stems number them 01 to 09. The user_verify page is
// not among them and must be asked for by name.
void AutoScreenshotRunner::_addAllTargets() {
    _addAiTeamTargets();
    _addSyncTargets();
    _addMainTargets();
}

void AutoScreenshotRunner::_addAiTeamTargets() {
    addRunnerTarget(QStringLiteral("/mobile/ai-team"), QStringLiteral("01_ai_team_main"));
    addRunnerTarget(QStringLiteral("/mobile/ai/employee/list"), QStringLiteral("02_employee_list"));
    addRunnerTarget(QStringLiteral("/mobile/ai/skill/list"), QStringLiteral("03_skill_list"));
    addRunnerTarget(QStringLiteral("/mobile/ai/project-config"), QStringLiteral("04_project_config"));
    addRunnerTarget(QStringLiteral("/mobile/devices"), QStringLiteral("05_device_list"));
}

void AutoScreenshotRunner::_addSyncTargets() {
    addRunnerTarget(QStringLiteral("/mobile/sync/list"), QStringLiteral("06_sync_list"));
    addRunnerTarget(QStringLiteral("/mobile/settings"), QStringLiteral("07_settings"));
    addRunnerTarget(QStringLiteral("/mobile/space/list"), QStringLiteral("08_space_list"));
}

void AutoScreenshotRunner::_addMainTargets() { addRunnerTarget(QStringLiteral("/mobile"), QStringLiteral("09_main_page")); }

void AutoScreenshotRunner::_addUserVerifyTargets() {
    addRunnerTarget(QStringLiteral("/verify"), QStringLiteral("verify_page_desktop"));
}

void AutoScreenshotRunner::ensureTargets() {
    // Must run after parseArgs. The list is also empty when the names given were all unknown, and
    // then the nine defaults are used.
    if (enabled && runnerTargets().isEmpty())
        _addAllTargets();
    if (!enabled)
        return;
    runnerSay(QStringLiteral("目标页面: %1 个").arg(runnerTargets().size()));
    for (const ScreenshotTarget &t : runnerTargets())
        runnerSay(QStringLiteral("  - ") + t.fileStem + QStringLiteral(": ") + t.route);
}

QCoro::Task<QString> AutoScreenshotRunner::_getOutputDirectory() {
    QString dir;
    if (outputDir) {
        dir = outputDir->trimmed().replace(u'\\', u'/');
        if (dir.endsWith(u'/'))
            dir.chop(1);
        // True when nothing but slashes is left, and for an empty name: "//" loses one slash
        // above, and the remaining "/" is one slash in one character.
        if (dir.count(u'/') == dir.size())
            dir.clear();
    }
    // An empty name (also "/" or "//" alone) means the default folder, never the file-system root.
    const bool named = !dir.isEmpty();
    if (!named)
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/screenshots");
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        throw std::runtime_error(QStringLiteral("cannot create the output directory %1").arg(dir).toStdString());
    if (named)
        runnerSay(QStringLiteral("输出目录: ") + dir);
    co_return dir;
}

QWidget *AutoScreenshotRunner::_findRenderView(QWidget *navigatorContext) {
    // The top-level window draws the whole window.
    return navigatorContext ? navigatorContext->window() : nullptr;
}

QCoro::Task<> AutoScreenshotRunner::_endOfFrame() {
    // The pending paint of the window is delivered in this turn of the event loop.
    co_await runnerWait(0ms);
}

QCoro::Task<> AutoScreenshotRunner::_settle(std::chrono::milliseconds limit, bool afterPaint,
                                            std::chrono::milliseconds quiet) {
    // Reaching the limit is no error: the method returns normally and the caller goes on with
    // whatever is shown.
    if (!g_paintWatch)
        co_return;
    QElapsedTimer waited, sinceBusy;
    waited.start();
    // Started on entry, so the quiet span is also the shortest wait. With a limit of 2500 ms and a
    // quiet of 400 ms, a page that stops working at 500 ms and last paints at 600 ms is settled at
    // about 1000 ms.
    sinceBusy.start();
    // Quiet means nothing painted and nothing under way for the whole span: a step that ends
    // its wait and then shows something paints after the wait is over.
    while (waited.elapsed() < limit.count()) {
        co_await runnerWait(25ms);
        if (runnerPageBusy()) {
            sinceBusy.restart();
            continue;
        }
        // With afterPaint, a page that has not painted since the last forget() is not settled,
        // however quiet it is; without it, no new paint is required.
        if ((g_paintWatch->painted() || !afterPaint) && g_paintWatch->sincePaint() >= quiet.count() &&
            sinceBusy.elapsed() >= quiet.count())
            co_return;
    }
}

QCoro::Task<std::optional<QByteArray>> AutoScreenshotRunner::_captureScreen() {
    QWidget *context = navigatorKey ? navigatorKey() : nullptr;
    if (!context)
        co_return std::nullopt;
    try {
        // The window may be destroyed during the wait below, so it is held by a QPointer and
        // tested again afterwards.
        QPointer<QWidget> root = _findRenderView(context);
        if (!root) {
            runnerSay(QStringLiteral("未找到 RenderView"));
            co_return std::nullopt;
        }
        co_await _endOfFrame();
        if (!root)
            throw std::runtime_error("the window went away before the capture");
        const QPixmap shot = root->grab();
        if (shot.isNull())
            throw std::runtime_error("the window grab gave no image");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!shot.toImage().save(&buffer, "PNG"))
            throw std::runtime_error("PNG encoding failed");
        co_return bytes;
    } catch (const RunnerStopped &) {
        // Caught ahead of the general handler, which would otherwise log the stop as a failed
        // capture and let the run go on.
        throw;
    } catch (...) {
        runnerSay(QStringLiteral("_captureScreen 失败: ") + runnerErrorText(std::current_exception()));
        runnerSay(runnerErrorTrace(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> AutoScreenshotRunner::run() {
    if (!enabled || g_runnerStopping)
        co_return;
    g_runnerRunning = true;
    // Clears the flag however the coroutine ends, also when an exception leaves it.
    const std::shared_ptr<void> ended(nullptr, [](void *) { g_runnerRunning = false; });
    try {
        co_await _runTargets();
    } catch (const RunnerStopped &) {
        // The program's exit ends the process.
        runnerSay(QStringLiteral("程序退出，截图停止"));
    }
}

QCoro::Task<> AutoScreenshotRunner::_runTargets() {
    runnerSay(QStringLiteral("开始自动截图..."));
    QString dir;
    try {
        dir = co_await _getOutputDirectory();
    } catch (...) {
        // Without a folder nothing can be saved: end rather than leave the process running.
        runnerSay(QStringLiteral("截图失败: ") + runnerErrorText(std::current_exception()));
        runnerSay(QStringLiteral("自动退出..."));
        exitProcess(1);
        co_return;
    }
    // Declared before the unwatch guard so that it is destroyed after it: g_paintWatch is null
    // again before the watch itself goes.
    std::optional<RunnerPaintWatch> watch;
    if (settledPace) {
        watch.emplace();
        g_paintWatch = &*watch;
    }
    // Ends the watch with the run, also when the process does not end with it (tests).
    const std::shared_ptr<void> unwatch(nullptr, [](void *) { g_paintWatch = nullptr; });
    if (settledPace)
        co_await _settle(8s, true, kSettledQuiet);
    else
        co_await runnerWait(3s);
    runnerSay(QStringLiteral("开始截图循环..."));
    // Looked up only after the opening wait, which gives the application time to build its
    // navigator.
    if (!navigatorKey || !navigatorKey()) {
        runnerSay(QStringLiteral("navigatorKey.currentContext 为空，无法截图"));
        runnerSay(QStringLiteral("自动退出..."));
        exitProcess(1);
        co_return;
    }
    if (windowSize) {
        if (QWidget *top = navigatorKey()->window()) {
            top->resize(*windowSize);
            // Reports the size the window really has, which can differ from the one asked for, for
            // example because of a minimum size.
            runnerSay(QStringLiteral("窗口大小: %1x%2").arg(top->width()).arg(top->height()));
            if (settledPace) {
                g_paintWatch->forget();
                co_await _settle(300ms, true, kSettledQuiet);
            } else {
                co_await runnerWait(300ms);
            }
        }
    }

    int saved = 0, failed = 0;
    // A copy, so a change to the shared list during one of the waits does not disturb the loop.
    const QList<ScreenshotTarget> targets = runnerTargets();
    const int n = int(targets.size());
    for (int k = 1; k <= n; ++k) {
        const ScreenshotTarget target = targets[k - 1];
        runnerSay(QStringLiteral("(%1/%2) 正在截取: ").arg(k).arg(n) + target.fileStem);
        try {
            // The push is not awaited: its task ends when the page is popped.
            if (settledPace)
                g_paintWatch->forget();
            // Awaiting here would hang the run, because the pop that completes the push comes
            // further down in this same turn.
            fireAndForget(Routes::of(runnerNavigator()).push(target.route));
            if (settledPace)
                co_await _settle(2500ms, true, kSettledQuiet);
            else
                co_await runnerWait(2500ms);
            // Only a hold taken by now is waited for, so a page that loads late must take its hold
            // while it is being built or during the wait above.
            if (g_captureHolds > 0) {
                // The page is still filling itself in: wait for it, then for its frame.
                QElapsedTimer held;
                held.start();
                // Bounded by holdLimit: a page that never releases its hold is captured as it
                // stands, after a message, and counts as saved once its file is written.
                while (g_captureHolds > 0 && held.elapsed() < holdLimit.count())
                    co_await runnerWait(50ms);
                if (g_captureHolds > 0)
                    runnerSay(QStringLiteral("页面 %1 ms 后仍未就绪: ").arg(held.elapsed()) + target.fileStem);
                if (settledPace) {
                    // Paints from while the page was loading must not count; the filled-in page
                    // has to paint again.
                    g_paintWatch->forget();
                    co_await _settle(300ms, true, kSettledQuiet);
                } else {
                    co_await runnerWait(300ms);
                }
            }
            const std::optional<QByteArray> png = co_await _captureScreen();
            if (png) {
                const QString path = dir + u'/' + target.fileStem + QStringLiteral(".png");
                writeScreenshotFile(path, *png);
                ++saved;
                runnerSay(QStringLiteral("已保存: %1 (%2 bytes)").arg(path).arg(png->size()));
            } else {
                ++failed;
                runnerSay(QStringLiteral("截图为空: ") + target.fileStem);
            }
            if (!settledPace)
                co_await runnerWait(300ms);
            // Looked up again because the navigator may have changed during the waits.
            Router &router = Routes::of(runnerNavigator());
            if (settledPace)
                g_paintWatch->forget();
            // A page that moved on with go has already dropped what was pushed, so there may be
            // nothing to take off.
            if (router.canPop())
                router.pop();
            if (settledPace)
                co_await _settle(800ms, false, kSettledQuietAfterBack);
            else
                co_await runnerWait(800ms);
        } catch (const RunnerStopped &) {
            throw;
        } catch (...) {
            // An error costs this target only; the loop goes on with the next one.
            ++failed;
            runnerSay(QStringLiteral("截取失败 ") + target.fileStem + QStringLiteral(": ") + runnerErrorText(std::current_exception()));
            runnerSay(runnerErrorTrace(std::current_exception()));
        }
    }
    runnerSay(QStringLiteral("截图完成: 成功 %1, 失败 %2").arg(saved).arg(failed));
    runnerSay(QStringLiteral("输出目录: ") + dir);
    runnerSay(QStringLiteral("自动退出..."));
    // One saved file is enough for status 0: eight saved and one failed give 0. With nothing
    // saved, also for an empty list, the status is 1.
    exitProcess(saved > 0 ? 0 : 1);
}

} // namespace zorv
