/*
 * Runs the program in a child process as a new user, has it save pictures of its pages, and
 * measures such pictures. A run layers its environment: the system's, then the fresh user's
 * directories, then the caller's overrides. It waits for the child by blocking or by turning an
 * event loop, and kills it at the limit. The picture paths are then read back from the console
 * text, so the result depends on the wording of the program's log line.
 */
#include "testsupport/screenshot_run.h"

#include <QImage>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QRegularExpression>

namespace zorv::test {

// Averages every seventh pixel of row `y` between the margins: width 100 and margin 40 sample x =
// 40, 47 and 54. Margins that leave no column give 0, the same value as a black row.
double captureBandLightness(const QImage &image, int y, int margin) {
    double sum = 0;
    int n = 0;
    for (int x = margin; x < image.width() - margin; x += 7) {
        sum += image.pixelColor(x, y).lightnessF();
        ++n;
    }
    return n ? sum / n : 0;
}

// Both sides are masked to their low 24 bits, so alpha never decides a match: 0xFF102030 equals
// 0x00102030.
int captureColourCount(const QImage &image, unsigned int rgb) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                ++count;
    return count;
}

QProcessEnvironment freshUserEnvironment(const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir dir(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // mkpath leaves the mode to the umask, while a runtime directory has to be its owner's alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The program draws on the real display, not on the tests' offscreen platform.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Nothing of the developer's own screenshot settings.
    env.remove(QStringLiteral("ZORVLINE_SCREENSHOT"));
    env.remove(QStringLiteral("ZORVLINE_SCREENSHOT_DIR"));
    return env;
}

ScreenshotRun runScreenshots(const QString &executable, const QStringList &routes, const QString &dir,
                             const ScreenshotRunOptions &options) {
    ScreenshotRun run;
    run.home = options.home ? options.home : std::make_shared<QTemporaryDir>();
    QProcessEnvironment env = freshUserEnvironment(run.home->path());
    // Each capture as soon as its page has settled, instead of after the fixed pauses.
    env.insert(QStringLiteral("ZORVLINE_SCREENSHOT_PACE"), QStringLiteral("settled"));
    // Applied last, so a caller can replace even HOME or the pace. A null value removes the
    // variable; an empty but non-null one sets it to empty.
    for (auto it = options.environment.begin(); it != options.environment.end(); ++it) {
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    QStringList arguments;
    if (!routes.isEmpty())
        arguments << QStringLiteral("--screenshot=") + routes.join(u',');
    if (!dir.isNull())
        arguments << QStringLiteral("--screenshot-dir=") + dir;
    arguments << options.extraArguments;

    // 5 s before the run, 3 s before the loop and 3.6 s per route, with room for start-up.
    const int targets = std::max<int>(int(routes.size()), 9);
    // Fewer than nine routes, or none, count as nine: two routes give 60000 + 4000 * 9 = 96000 ms,
    // twelve give 108000 ms.
    const auto timeout = options.timeout.value_or(std::chrono::milliseconds(60000 + 4000 * targets));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, arguments);
    if (!process.waitForStarted(10000)) {
        run.console = process.errorString();
        return run;
    }
    // A server living on this thread can answer the program only while events are processed here,
    // which waitForFinished would not do.
    if (options.serveWhileWaiting) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        limit.start(timeout);
        // The child may have ended before `finished` was connected; the loop would then sit until
        // the limit.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        run.finished = process.state() == QProcess::NotRunning;
    } else {
        run.finished = process.waitForFinished(int(timeout.count()));
    }
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.console = QString::fromUtf8(process.readAll());
    if (run.finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();

    // The greedy group keeps brackets inside a path: "a (1).png (2048 bytes)" yields "a (1).png".
    static const QRegularExpression saved(QStringLiteral("^\\[AutoScreenshot\\] 已保存: (.*) \\(\\d+ bytes\\)$"),
                                          QRegularExpression::MultilineOption);
    for (auto it = saved.globalMatch(run.console); it.hasNext();)
        run.pngPaths << it.next().captured(1);
    return run;
}

} // namespace zorv::test
