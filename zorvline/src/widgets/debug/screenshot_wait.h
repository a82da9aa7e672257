#pragma once
// The screenshot waits are fixed lengths: a precise timer, so that none ends
// early (a coarse timer may fire up to 5 % before its time).
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

namespace zorv {

inline QCoro::Task<> screenshotWait(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace zorv
