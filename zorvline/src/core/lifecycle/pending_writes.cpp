#include "core/lifecycle/pending_writes.h"

#include "core/event/change_listeners.h"
#include "core/screenshot/auto_screenshot.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/local_database_openings.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorv_ui/popup_overlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace zorv {
namespace {

QCoro::Task<> pendingWriteRun(std::shared_ptr<void> token, QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (...) {
        LogUtil::print(QStringLiteral("[PendingWrites] a write before quitting failed: ") +
                       describeException(std::current_exception()).text);
    }
    token.reset();
}

QCoro::Task<> pendingWriteFlush(std::shared_ptr<void> token, PendingWrites::Flush flush) {
    try {
        co_await flush();
    } catch (...) {
        LogUtil::print(QStringLiteral("[PendingWrites] a write before quitting failed: ") +
                       describeException(std::current_exception()).text);
    }
    token.reset();
}

// Closes every popup still open over a top-level window; the number closed.
int closeOpenPopups() {
    int closed = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        ui::PopupOverlay *overlay = ui::PopupOverlay::find(top);
        if (!overlay)
            continue;
        // Held by QPointer: closing one may take others with it.
        QList<QPointer<ui::PopupWindowWidget>> open;
        for (ui::PopupWindowWidget *popup : overlay->popups())
            open.append(popup);
        for (const QPointer<ui::PopupWindowWidget> &popup : open) {
            if (popup && !popup->isClosed()) {
                popup->close();
                ++closed;
            }
        }
    }
    return closed;
}

} // namespace

PendingWrites &PendingWrites::instance() {
    static auto *writes = new PendingWrites();
    return *writes;
}

std::shared_ptr<void> PendingWrites::add(Flush flush) {
    const std::uint64_t id = _next++;
    _flushes->emplace(id, std::move(flush));
    std::weak_ptr<std::map<std::uint64_t, Flush>> flushes = _flushes;
    return std::shared_ptr<void>(nullptr, [flushes, id](void *) {
        if (auto map = flushes.lock())
            map->erase(id);
    });
}

std::shared_ptr<void> PendingWrites::hold() {
    ++*_running;
    std::shared_ptr<int> running = _running;
    return std::shared_ptr<void>(nullptr, [running](void *) { --*running; });
}

void PendingWrites::track(QCoro::Task<> work) { pendingWriteRun(hold(), std::move(work)); }

std::shared_ptr<void> PendingWrites::addQuitStop(Flush stop) {
    const std::uint64_t id = _next++;
    _quitStops->emplace(id, std::move(stop));
    std::weak_ptr<std::map<std::uint64_t, Flush>> stops = _quitStops;
    return std::shared_ptr<void>(nullptr, [stops, id](void *) {
        if (auto map = stops.lock())
            map->erase(id);
    });
}

void PendingWrites::stopForQuit() {
    std::vector<Flush> stops;
    stops.reserve(_quitStops->size());
    for (const auto &[id, stop] : *_quitStops)
        stops.push_back(stop);
    for (Flush &stop : stops)
        pendingWriteFlush(hold(), std::move(stop));
}

QCoro::Task<bool> PendingWrites::flushAll(std::chrono::milliseconds within) {
    QElapsedTimer clock;
    clock.start();
    // A copy: a flush may register or unregister others while it runs.
    std::vector<Flush> flushes;
    flushes.reserve(_flushes->size());
    for (const auto &[id, flush] : *_flushes)
        flushes.push_back(flush);
    for (Flush &flush : flushes)
        pendingWriteFlush(hold(), std::move(flush));
    const auto left = within - std::chrono::milliseconds(clock.elapsed());
    const bool done = co_await settle(std::max(left, std::chrono::milliseconds(0)));
    co_return done;
}

QCoro::Task<bool> PendingWrites::settle(std::chrono::milliseconds within) {
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<int> running = _running;
    while (*running > 0 && clock.elapsed() < within.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return *running == 0;
}

std::function<void()> &stopViewsBeforeQuit() {
    static std::function<void()> stop;
    return stop;
}

QCoro::Task<> finishWritesBeforeQuit() {
    PendingWrites &writes = PendingWrites::instance();
    // A screenshot run under way stops at its next pause, before the views it captures go.
    AutoScreenshotRunner::stop();
    QElapsedTimer stopping;
    stopping.start();
    while (AutoScreenshotRunner::isRunning() && stopping.elapsed() < 3000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // A reply still streaming stops as the user's stop stops it; the flushes wait for it.
    writes.stopForQuit();
    const bool flushed = co_await writes.flushAll(std::chrono::seconds(5));
    if (!flushed)
        LogUtil::print(QStringLiteral("[PendingWrites] %1 writes had not ended when the program quit").arg(writes.running()));
    // A dialog still open would keep whatever awaits its answer waiting past the end of the loop:
    // each is closed unanswered while the loop still turns, and what awaited it ends.
    if (closeOpenPopups() > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const bool answered = co_await writes.flushAll(std::chrono::seconds(5));
        if (!answered)
            LogUtil::print(QStringLiteral("[PendingWrites] %1 writes after the dialogs closed had not ended when the program quit").arg(writes.running()));
    }
    // A load or a save of a view that still ran would meet closed databases: the views go first,
    // and what their ends started (a last save) is waited for.
    if (const std::function<void()> stop = std::exchange(stopViewsBeforeQuit(), nullptr)) {
        try {
            stop();
        } catch (...) {
            LogUtil::print(QStringLiteral("[PendingWrites] stopping the views before quitting failed: ") +
                           describeException(std::current_exception()).text);
        }
        // What they let go of later is deleted on the next turn of the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool ended = co_await writes.flushAll(std::chrono::seconds(5));
        if (!ended)
            LogUtil::print(QStringLiteral("[PendingWrites] %1 writes of the closed views had not ended when the program quit").arg(writes.running()));
    }
    // An employee's run under way (its model's reply, a tool call such as a fetch) stops as its
    // employee's end stops it, and has ended, its last writes queued, before the agent
    // databases close behind them.
    writes.track(pilot::DeviceAgentManager::endLocalAgentsForQuit());
    const bool agentsEnded = co_await writes.settle(std::chrono::seconds(5));
    if (!agentsEnded)
        LogUtil::print(QStringLiteral("[PendingWrites] the employees' runs had not ended when the program quit"));
    // The listeners of what those writes announced (a list read again, tags counted) still read
    // and write the databases: they end first, for a bounded time.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QElapsedTimer listening;
    listening.start();
    while (changeListenersRunning() > 0 && listening.elapsed() < 3000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (changeListenersRunning() > 0)
        LogUtil::print(QStringLiteral("[PendingWrites] %1 change notifications had not ended when the program quit").arg(changeListenersRunning()));
    // The databases close behind every request queued on them: the spaces' and the agents'. A
    // read that holds no token (a page's load between two of its steps, its view gone) and asks
    // for its space's database after the close is refused instead of opening the file again, and
    // the loop turns until no statement is left, so nothing stays suspended past its end.
    refuseLocalDatabaseOpenings(true);
    writes.track(LocalDatabase::close());
    writes.track(pilot::DatabaseManager::closeAll());
    const bool closed = co_await writes.settle(std::chrono::seconds(3));
    if (!closed)
        LogUtil::print(QStringLiteral("[PendingWrites] the databases had not closed when the program quit"));
    QElapsedTimer draining;
    draining.start();
    // Twice quiet around a turn: a finished statement's resume is delivered by the loop.
    for (int quietTurns = 0; quietTurns < 2 && draining.elapsed() < 3000;) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(quietTurns == 0 ? 5 : 0));
        quietTurns = sqliteJobsInFlight() == 0 && writes.running() == 0 ? quietTurns + 1 : 0;
    }
    if (sqliteJobsInFlight() > 0)
        LogUtil::print(QStringLiteral("[PendingWrites] %1 statements had not ended when the program quit").arg(sqliteJobsInFlight()));
    // A program that goes on (a test's) opens them again.
    refuseLocalDatabaseOpenings(false);
    BoxStore::instance().flushAll();
}

} // namespace zorv
