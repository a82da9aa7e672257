#pragma once
// Runs the real `zorvline` executable in screenshot mode, the way a developer
// captures a route by hand, and reports what it did:
//
//   auto run = zorv::test::runScreenshots(ZORVLINE_EXE, {"/note"}, dir.path());
//   EXPECT_EQ(run.exitCode, 0);            // run.console, run.pngPaths
//
// The program starts as a new user (its own home, data, config, cache and
// runtime folders) on the X display of the test run (scripts/test.sh runs the
// tests under xvfb-run), so it never meets the developer's own instance.
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

class QImage;

namespace zorv::test {

// The mean lightness (0 to 1) of a band one pixel high across a capture at height `y`,
// leaving `margin` pixels out at both ends: whether a page, a title bar or a status bar
// came out light or dark.
double captureBandLightness(const QImage &image, int y, int margin = 20);
// How many pixels of a capture have exactly that colour (alpha left aside).
int captureColourCount(const QImage &image, unsigned int rgb);

// A new user's environment under `home`: HOME and the XDG data, config, cache and runtime
// folders (the single-instance lock lives in the runtime folder), on the current X display.
QProcessEnvironment freshUserEnvironment(const QString &home);

struct ScreenshotRunOptions {
    // Set (or, with a null value, removed) in the program's environment.
    QMap<QString, QString> environment;
    QStringList extraArguments;
    // The user's home; a new temporary one when none is given (to run as an existing user).
    std::shared_ptr<QTemporaryDir> home;
    // How long the run may take before it is killed; by default enough for the routes' waits.
    std::optional<std::chrono::milliseconds> timeout;
    // Waits with this thread's event loop running, so that servers of the test (a scripted
    // model server, say) answer the program meanwhile.
    bool serveWhileWaiting = false;
};

struct ScreenshotRun {
    bool finished = false; // ended by itself in time (else it was killed)
    int exitCode = -1;     // -1 unless it ended normally
    QString console;       // standard output and error, merged
    // The files the run reported as saved ("[AutoScreenshot] 已保存: <path> (n bytes)"), in order.
    QStringList pngPaths;
    std::shared_ptr<QTemporaryDir> home; // lives as long as the result
};

// Starts `executable` with "--screenshot=<routes joined by ,>" (left out when `routes` is empty)
// and "--screenshot-dir=<dir>" (left out when `dir` is null) and waits until it ends.
ScreenshotRun runScreenshots(const QString &executable, const QStringList &routes, const QString &dir,
                             const ScreenshotRunOptions &options = {});

} // namespace zorv::test
