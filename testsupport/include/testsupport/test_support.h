#pragma once
#include "testsupport/run_task.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace zorv::test {

// Processes events until the predicate holds or the time is up; answers the predicate.
bool waitUntil(const std::function<bool()> &predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Processes events for a while.
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

// Captures every console line written through LogUtil while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    QString text() const { return lines().join(u'\n'); }
    bool contains(const QString &needle) const { return text().contains(needle); }

private:
    mutable std::mutex _mutex;
    QStringList _lines;
    LogUtil::Sink _previous;
};

// A helper mode of a test executable, for cases that need a second process:
// started as `<executable> --zorv-child=<name>`, the executable runs `body`
// once the application exists, instead of the tests, and exits with its
// result. A mode is no test case, so test listings and counts leave it out.
// Define one as a namespace-scope object in the test file.
class ChildMode {
public:
    ChildMode(const char *name, std::function<int()> body);
    // The command-line argument that starts the executable in the mode.
    static QString argument(const char *name);
    // The body of the mode `name`; empty when no test file defines it.
    static std::function<int()> find(const QString &name);
};

// Whether a thread of this process bears the name an HTTP client gives its thread (cut to the
// kernel's 15 characters). Plain system calls: it also answers after the application has gone.
bool httpClientThreadRuns();
// For a child mode: ends the process with 3 when an HTTP client's thread still runs once the
// application has torn itself down (its `destroyed`, before its children go) or through the
// process's exit. Call it with the application alive.
void exitIfAnHttpClientThreadOutlivesTheApplication();
// The end of a child mode that left an HTTP request waiting for a server that never answers:
// 2 when `connected` (the server took the connection) did not come true, 4 when no HTTP client
// thread runs (nothing to tell), else 0 with exitIfAnHttpClientThreadOutlivesTheApplication().
int endWithAnHttpRequestWaiting(const std::function<bool()> &connected);
// Runs this test executable in such a child mode and checks that it ended with 0; skips the
// case when the child found no HTTP client thread. Call it as the test body's last step.
void expectHttpThreadStoppedInChild(const char *mode);

// Where a case that needs real X input (pointer, keyboard focus, activation) or the screen runs.
// Such a case asks runOnXDisplay() first; it runs the case again in a child process on an X
// server of the case's own (Xvfb), so windows of cases running at the same time cannot take the
// focus or cover the screen, or else on the shared display:
//   here           - this is that child (or there is no Xvfb and this runs on X): go on;
//   doneElsewhere  - the child ran it and its failures were reported here: return at once;
//   unavailable    - there is no X server to run on: skip.
enum class XDisplayRun { here, doneElsewhere, unavailable };
XDisplayRun runOnXDisplay();

} // namespace zorv::test

class QApplication;
namespace zorv::test {
// The application a test executable runs under; define it in a test file to replace QApplication.
std::unique_ptr<QApplication> createApplication(int &argc, char **argv);
} // namespace zorv::test
