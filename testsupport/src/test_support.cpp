#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <map>

namespace zorv::test {

namespace {
std::map<QString, std::function<int()>> &childModes() {
    static std::map<QString, std::function<int()>> modes;
    return modes;
}
} // namespace

ChildMode::ChildMode(const char *name, std::function<int()> body) {
    childModes()[QString::fromUtf8(name)] = std::move(body);
}

QString ChildMode::argument(const char *name) { return QStringLiteral("--zorv-child=") + QString::fromUtf8(name); }

std::function<int()> ChildMode::find(const QString &name) {
    const auto it = childModes().find(name);
    return it == childModes().end() ? std::function<int()>() : it->second;
}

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

void pump(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    } while (timer.elapsed() < duration.count());
}

LogCapture::LogCapture() {
    _previous = LogUtil::setSink([this](const QString &line) {
        std::lock_guard lock(_mutex);
        _lines.append(line);
    });
}

LogCapture::~LogCapture() { LogUtil::setSink(_previous); }

QStringList LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

} // namespace zorv::test
