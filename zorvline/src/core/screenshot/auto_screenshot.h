#pragma once
// The unattended screenshot mode. Started with "--screenshot[=targets]" or the
// ZORVLINE_SCREENSHOT variable, the program starts normally; a few seconds
// after the root view is up the runner pushes each target route, captures the
// whole window into "<stem>.png" in the output folder, pops the route again,
// and ends the process: status 0 when a file was saved, 1 otherwise.
//
// All state is process-wide: screenshot mode cannot be turned off once on,
// and the target list only grows.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zorv {

// One route to visit; the output file is the stem plus ".png".
struct ScreenshotTarget {
    QString route;
    QString fileStem;
    bool operator==(const ScreenshotTarget &) const = default;
};

class AutoScreenshotRunner {
public:
    static inline bool enabled = false;
    // Named by the user; none (or a name that is empty once normalised) means the default folder.
    static inline std::optional<QString> outputDir;
    // "--screenshot-size=<width>x<height>": the window is given this size before the first capture.
    static inline std::optional<QSize> windowSize;
    // How long a capture waits for the holds of a page that is still getting ready.
    static inline std::chrono::milliseconds holdLimit{60000};
    // The settled pace (ZORVLINE_SCREENSHOT_PACE=settled, which the tests use): instead of the
    // fixed pauses, each step waits until the window has settled: nothing holds the capture, no
    // page wait, database job or pooled work is under way and the window has painted and then
    // not painted for a while; never longer than the fixed pause would have been.
    static inline bool settledPace = false;

    // Reads ZORVLINE_SCREENSHOT (and ZORVLINE_SCREENSHOT_DIR with it), then the arguments in order.
    static void parseArgs(const QStringList &arguments);
    // In screenshot mode: all built-in targets when none was named; logs the list.
    static void ensureTargets();
    // The whole screenshot loop; ends the process. Does nothing outside screenshot mode.
    static QCoro::Task<> run();
    // The program quits: a run under way ends at its next pause, without ending the process,
    // and no run starts any more.
    static void stop();
    static bool isRunning();

    static const QList<ScreenshotTarget> &targets();

    // A page that fills itself in after it is shown (a fixture seeded, a popup opened) holds
    // the capture until the returned handle goes: the runner waits its usual pause and then
    // for the last hold to be let go (at most holdLimit).
    static std::shared_ptr<void> holdCapture();
    static int captureHolds();

    // The root navigator's current context; none before the root view is built.
    static std::function<QWidget *()> navigatorKey;
    // Ends the process with a status (tests observe it instead).
    static std::function<void(int status)> exitProcess;

    // The folder the files go to: "<documents>/screenshots" by default; created when missing.
    // Throws when it cannot be created.
    static QCoro::Task<QString> _getOutputDirectory();
    // The whole window as PNG bytes, at the window's device pixel ratio; none when it cannot be had.
    static QCoro::Task<std::optional<QByteArray>> _captureScreen();

    // Back to the start state (tests only).
    static void resetForTests();

private:
    static void _parseTargets(const QString &list);
    static void _addAllTargets();
    static void _addAiTeamTargets();
    static void _addSyncTargets();
    static void _addMainTargets();
    static void _addUserVerifyTargets();
    static QWidget *_findRenderView(QWidget *navigatorContext);
    static QCoro::Task<> _endOfFrame();
    static QCoro::Task<> _runTargets();
    static QCoro::Task<> _settle(std::chrono::milliseconds limit, bool afterPaint, std::chrono::milliseconds quiet);
};

} // namespace zorv
