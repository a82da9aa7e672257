#pragma once
// Runs the expensive thumbnail loads of one note list's cards (full content of mind maps and
// drawboards) only while the list is still: a card registers its load, the scheduler waits until
// the list has been still for 140 ms, then runs the registered loads in registration order, at
// most two at a time, and starts no new one while the list scrolls. Loads already running go on.
// The timer comes from a clock that tests replace.
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace zorv {

// One-shot timers: `start` runs `fire` once after `ms` unless `cancel` came first.
class MobilePreviewClock {
public:
    virtual ~MobilePreviewClock() = default;
    virtual std::uint64_t start(int ms, std::function<void()> fire) = 0;
    virtual void cancel(std::uint64_t timer) = 0;
    // Qt timers on the event loop.
    static std::shared_ptr<MobilePreviewClock> system();
};

class MobileStructuredPreviewScheduler {
public:
    using Loader = std::function<QCoro::Task<>()>;
    // What the list reports of its scrolling.
    enum class ScrollNotification { start, update, overscroll, end, direction };

    static constexpr int maxConcurrent = 2;
    static constexpr int idleDelayMs = 140;

    explicit MobileStructuredPreviewScheduler(std::shared_ptr<MobilePreviewClock> clock = {});
    ~MobileStructuredPreviewScheduler();
    MobileStructuredPreviewScheduler(const MobileStructuredPreviewScheduler &) = delete;
    MobileStructuredPreviewScheduler &operator=(const MobileStructuredPreviewScheduler &) = delete;

    // Makes `loader` the candidate of `uuid` for `owner` (replacing an earlier one, which keeps
    // its place) and pushes the dispatch back to 140 ms from now; nothing when disposed or the
    // uuid is empty.
    void registerLoad(Loader loader, const QString &uuid, const void *owner);
    // Only the owner's own candidate is removed; a load already running goes on.
    void unregister(const QString &uuid, const void *owner);
    // Always false, so the notification goes on to other listeners.
    bool handleScrollNotification(ScrollNotification notification);
    void dispose();

    bool isDisposed() const;
    bool isScrolling() const;
    bool isWindowOpen() const;
    // For tests: the registered uuids in order, the waiting queue and the running loads.
    QStringList candidates() const;
    QStringList queue() const;
    QSet<QString> running() const;
    bool hasIdleTimer() const;
    // Loads started so far (tests and benchmarks count the ones started while scrolling).
    std::uint64_t startedLoads() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace zorv
