/*
 * Gives test cases their waiting, log capture and reruns of their own executable. A child mode is
 * registered by name, started by passing its argument to the same executable, and looked up by
 * main, whose exit code carries the verdict back to the parent case. The HTTP thread checks use
 * that path to watch a process through its teardown. The X display rerun instead starts the
 * current case again by filter, with an environment variable telling the child that it is the
 * rerun.
 */
#include "testsupport/test_support.h"
#include "testsupport/rerun_environment.h"

#include "testsupport/x_journey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace zorv::test {

namespace {
// A function-local static is built on first use, so a ChildMode constructed during static
// initialisation finds the map ready whatever the order of the source files.
std::map<QString, std::function<int()>> &childModes() {
    static std::map<QString, std::function<int()>> modes;
    return modes;
}
} // namespace

// A second registration under the same name replaces the first.
ChildMode::ChildMode(const char *name, std::function<int()> body) {
    childModes()[QString::fromUtf8(name)] = std::move(body);
}

QString ChildMode::argument(const char *name) { return QStringLiteral("--zorv-child=") + QString::fromUtf8(name); }

// An unknown name gives an empty function, which main tests for before calling.
std::function<int()> ChildMode::find(const QString &name) {
    const auto it = childModes().find(name);
    return it == childModes().end() ? std::function<int()>() : it->second;
}

// Reads the name of each thread of this process from /proc. The kernel keeps 15 characters of a
// thread name, so the comparison stops at "QNetworkAccessM". An unreadable task list counts as no
// such thread.
bool httpClientThreadRuns() {
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char path[300], name[32] = {};
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
        // A thread can end between the listing and this open; it is then passed over.
        if (FILE *f = std::fopen(path, "r")) {
            found = found || (std::fgets(name, sizeof name, f) && std::strncmp(name, "QNetworkAccessM", 15) == 0);
            std::fclose(f);
        }
    }
    ::closedir(tasks);
    return found;
}

// Needs a living application object. `destroyed` comes from the QObject destructor, after the
// application's own destructors have run; the atexit handler looks once more later. _exit(3)
// replaces the exit code the process would have had, which is how the parent learns of the thread.
void exitIfAnHttpClientThreadOutlivesTheApplication() {
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
        // A stopped thread may take a moment to leave the process's list. A scan of that list
        // can also miss a thread that runs, when another thread leaves the process during the
        // scan, so the thread counts as gone only after several scans in a row miss it.
        for (int i = 0, missed = 0; i < 300 && missed < 3; ++i) {
            // Seeing the thread resets the count and sleeps 10 ms, so a thread that stays costs
            // about 3 s before the final check; misses are rescanned at once.
            missed = httpClientThreadRuns() ? 0 : missed + 1;
            if (missed == 0)
                ::usleep(10000);
        }
        if (httpClientThreadRuns()) {
            std::fputs("an HTTP client's thread runs after the application has torn itself down\n", stderr);
            ::_exit(3);
        }
    });
    std::atexit([] {
        if (httpClientThreadRuns()) {
            std::fputs("an HTTP client's thread runs through the process's exit\n", stderr);
            ::_exit(3);
        }
    });
}

// Body for a child mode. It returns 2 when the connection never came and 4 when no client thread
// runs, since the exit checks would then pass without proving anything. After 0 the checks are
// armed and can still turn the exit code into 3.
int endWithAnHttpRequestWaiting(const std::function<bool()> &connected) {
    if (!waitUntil(connected))
        return 2;
    if (!httpClientThreadRuns())
        return 4;
    exitIfAnHttpClientThreadOutlivesTheApplication();
    return 0;
}

void expectHttpThreadStoppedInChild(const char *mode) {
    SCOPED_TRACE(mode);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child ends with its request waiting, on purpose: what the request holds then is never
    // freed, which a leak check at its exit would count.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appended, so options already set are kept and this one, read last, wins.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(mode)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().right(3000).toStdString();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 4)
        GTEST_SKIP() << "the HTTP client runs no thread of its own here";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
}

// The predicate is tested before any event is processed, so one that already holds returns at
// once. It is tested once more after the limit, so a condition met just then still counts.
bool waitUntil(const std::function<bool()> &predicate, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeout.count())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Turns the loop at least once, even for a zero duration.
void pump(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < duration.count());
}

namespace {
constexpr const char *kXChild = "ZORV_TEST_X_CHILD";
} // namespace

// The rerun is filtered to a single case, which sharding would assign to shard 0: a child
// inheriting index 1 of 2 would run nothing.
QProcessEnvironment rerunEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return env;
}

// Call it from inside a running case, as it reads the current test's name. `here` means the case
// goes on in this process, `doneElsewhere` that a child has run it and any failure is already
// recorded, `unavailable` that there is no display to use.
XDisplayRun runOnXDisplay() {
    if (qEnvironmentVariableIsSet(kXChild))
        return XDisplayRun::here;
    const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
    // An X server of the case's own: windows of cases running at the same time on the shared
    // display would take the keyboard focus or cover the screen.
    XJourneyDisplay own;
    const bool haveOwn = !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() && own.start();
    // Without a server of its own, a case already on xcb stays here; one on another platform is
    // rerun on the inherited DISPLAY, if there is one.
    if (!haveOwn) {
        if (onX)
            return XDisplayRun::here;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return XDisplayRun::unavailable;
    }
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
    QProcess again;
    QProcessEnvironment env = rerunEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kXChild), QStringLiteral("1"));
    if (haveOwn)
        env.insert(QStringLiteral("DISPLAY"), own.display);
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    // The parent's own filter, repeat or report options must not reach the child; other arguments
    // are passed on.
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        if (!arg.startsWith(QStringLiteral("--gtest_")))
            args << arg;
    args << QStringLiteral("--gtest_filter=") + name;
    again.start(QCoreApplication::applicationFilePath(), args);
    if (!again.waitForFinished(300000)) {
        again.kill();
        again.waitForFinished();
        ADD_FAILURE() << "the run on the X display did not end: " << again.readAll().toStdString();
        return XDisplayRun::doneElsewhere;
    }
    const QByteArray output = again.readAll();
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone is not enough: a skipped case, or a filter matching nothing, gives it too.
    EXPECT_TRUE(output.contains("[       OK ] " + name.toUtf8())) << output.toStdString();
    return XDisplayRun::doneElsewhere;
}

// The sink holds `this`, so the capture must stay in place until its destructor puts the previous
// sink back. Nested captures have to end in reverse order. The mutex lets other threads log
// meanwhile.
LogCapture::LogCapture() {
    _previous = LogUtil::setSink([this](const QString &line) {
        std::lock_guard lock(_mutex);
        _lines.append(line);
    });
}

LogCapture::~LogCapture() { LogUtil::setSink(_previous); }

// Returns a copy taken under the lock, so the caller can walk it while logging continues.
QStringList LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

} // namespace zorv::test
