#pragma once
// Writes that must reach the disk before the program quits. An editor that holds work
// back (a debounced cache write) registers how to write it now; a write already running
// keeps a token. The exit runs the first and waits for both, for a bounded time, while
// the event loop still turns.
#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zorv {

class PendingWrites {
public:
    using Flush = std::function<QCoro::Task<>()>;

    // The process-wide registry (kept past the end of main, so late tokens stay valid).
    static PendingWrites &instance();
    PendingWrites() = default;
    PendingWrites(const PendingWrites &) = delete;
    PendingWrites &operator=(const PendingWrites &) = delete;

    // Registers a flush; letting go of the handle unregisters it.
    [[nodiscard]] std::shared_ptr<void> add(Flush flush);
    // Kept by a write while it runs.
    [[nodiscard]] std::shared_ptr<void> hold();
    // Starts the work without waiting for it, holding a token until it ends; a failure is logged.
    void track(QCoro::Task<> work);
    // Registers how to stop work that would otherwise go on past the exit (a reply the model
    // is still streaming); only the exit runs it, never flushAll. Letting go unregisters it.
    [[nodiscard]] std::shared_ptr<void> addQuitStop(Flush stop);
    // Starts every quit stop, each holding a token until it has ended.
    void stopForQuit();

    // Runs every registered flush, then waits until no token is held, at most `within`.
    // True when everything ended in time.
    QCoro::Task<bool> flushAll(std::chrono::milliseconds within);
    // Waits until no token is held, at most `within`.
    QCoro::Task<bool> settle(std::chrono::milliseconds within);

    int registered() const { return int(_flushes->size()); }
    int running() const { return *_running; }

private:
    std::shared_ptr<std::map<std::uint64_t, Flush>> _flushes = std::make_shared<std::map<std::uint64_t, Flush>>();
    std::shared_ptr<std::map<std::uint64_t, Flush>> _quitStops = std::make_shared<std::map<std::uint64_t, Flush>>();
    std::uint64_t _next = 1;
    std::shared_ptr<int> _running = std::make_shared<int>(0);
};

// Takes down what the window shows (the App's root view, and every controller with it) before
// the data layer closes; none until the App sets it. The exit runs it once.
std::function<void()> &stopViewsBeforeQuit();

// What the exit does before the window goes: the work that runs until stopped is stopped, every
// pending write is made, then the views stop and what they leave running ends, then the space
// and agent databases close behind their queued requests, and the key-value boxes are written.
QCoro::Task<> finishWritesBeforeQuit();

} // namespace zorv
