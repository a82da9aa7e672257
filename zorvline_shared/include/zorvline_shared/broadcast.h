/*
 * Fans values out to callbacks held in a state block that the channel owns, while subscriptions
 * and queued calls refer to it weakly and so may outlive the channel. subscribe() registers a
 * callback under the mutex and returns a handle that erases it again. send() collects the current
 * ids and gives each to deliver(), which runs invoke() at once or posts it to the application
 * object's event loop. No callback runs with the mutex held, so a listener may itself subscribe,
 * cancel or send.
 */
#pragma once
// A broadcast channel: every listener subscribed at the time of a send gets the
// value. Queued delivery (the default) calls listeners from the event loop, in
// the order values were sent; synchronous delivery calls them inside send().
// A Subscription unsubscribes when it is destroyed or cancelled.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    // A moved-from std::function may still hold its target, so the source is emptied explicitly;
    // otherwise both handles could cancel.
    Subscription(Subscription &&o) noexcept : _cancel(std::exchange(o._cancel, nullptr)) {}
    Subscription &operator=(Subscription &&o) noexcept {
        if (this != &o) {
            cancel();
            _cancel = std::exchange(o._cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }
    void cancel() {
        // The function is taken out before it runs, so a repeated or re-entrant cancel finds
        // nothing to call.
        if (auto c = std::exchange(_cancel, nullptr))
            c();
    }
    bool isActive() const { return bool(_cancel); }

private:
    std::function<void()> _cancel;
};

enum class Delivery { Queued, Synchronous };

template <typename T>
class Broadcast {
public:
    using Listener = std::function<void(const T &)>;

    explicit Broadcast(Delivery delivery = Delivery::Queued) : _state(std::make_shared<State>()) {
        _state->delivery = delivery;
    }
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;

    Subscription subscribe(Listener listener) {
        std::optional<T> first;
        std::uint64_t id;
        {
            std::lock_guard lock(_state->mutex);
            id = ++_state->nextId;
            _state->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
            if (_state->firstValue && !_state->firstValueTaken) {
                _state->firstValueTaken = true;
                first = std::move(_state->firstValue);
                _state->firstValue.reset();
            }
        }
        // Delivered after the lock is released: with synchronous delivery invoke() takes the same
        // non-recursive mutex.
        if (first)
            deliver(_state, id, std::move(*first));
        std::weak_ptr<State> weak = _state;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) {
                std::function<void()> onLast;
                {
                    std::lock_guard lock(s->mutex);
                    // erase() returns 0 for an id already gone, so the callback is due only when
                    // this very removal empties the map. It is copied here and called after
                    // unlocking.
                    if (s->listeners.erase(id) && s->listeners.empty())
                        onLast = s->onLastCancel;
                }
                if (onLast)
                    onLast();
            }
        });
    }

    void send(const T &value) {
        std::vector<std::uint64_t> ids;
        {
            std::lock_guard lock(_state->mutex);
            for (auto &[id, l] : _state->listeners)
                ids.push_back(id);
        }
        // With ids 1, 2 and 3 collected, a synchronous listener 1 that cancels 2 keeps 2 from
        // being called, because invoke() looks each id up again.
        for (auto id : ids)
            deliver(_state, id, value);
    }

    std::size_t listenerCount() const {
        std::lock_guard lock(_state->mutex);
        return _state->listeners.size();
    }

    // A value that only the first listener receives, before anything else.
    void setFirstValue(T value) {
        std::lock_guard lock(_state->mutex);
        _state->firstValue = std::move(value);
    }
    // Called when the last listener cancels.
    void setOnLastCancel(std::function<void()> f) {
        std::lock_guard lock(_state->mutex);
        _state->onLastCancel = std::move(f);
    }

private:
    struct State {
        mutable std::mutex mutex;
        Delivery delivery = Delivery::Queued;
        // Ids only grow and are not reused, so a call queued for a cancelled listener cannot reach
        // a later one; map order is also subscription order.
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
        std::optional<T> firstValue;
        bool firstValueTaken = false;
        std::function<void()> onLastCancel;
    };

    static void invoke(const std::shared_ptr<State> &s, std::uint64_t id, const T &value) {
        std::shared_ptr<Listener> l;
        {
            std::lock_guard lock(s->mutex);
            auto it = s->listeners.find(id);
            if (it == s->listeners.end())
                return; // cancelled meanwhile
            // This shared copy keeps the callable alive when the listener cancels itself during
            // its own call.
            l = it->second;
        }
        (*l)(value);
    }

    static void deliver(const std::shared_ptr<State> &s, std::uint64_t id, T value) {
        auto *app = QCoreApplication::instance();
        // Without an application object there is nothing to post to, so even a Queued channel
        // delivers directly, on the sender's thread.
        if (s->delivery == Delivery::Synchronous || !app) {
            invoke(s, id, value);
            return;
        }
        std::weak_ptr<State> weak = s;
        QMetaObject::invokeMethod(
            app,
            [weak, id, v = std::move(value)] {
                if (auto st = weak.lock())
                    invoke(st, id, v);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

} // namespace zorv
