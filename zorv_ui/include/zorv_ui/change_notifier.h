#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zorv::ui {

// A listenable object: listeners are plain callbacks, called in the order they were added.
class ChangeNotifier {
public:
    using ListenerId = std::uint64_t;
    ChangeNotifier() = default;
    // A copy is a notifier of its own: same listeners, its own life.
    ChangeNotifier(const ChangeNotifier &other) : _listeners(other._listeners), _nextId(other._nextId) {}
    ChangeNotifier &operator=(const ChangeNotifier &other) {
        _listeners = other._listeners;
        _nextId = other._nextId;
        return *this;
    }
    virtual ~ChangeNotifier() = default;

    ListenerId addListener(std::function<void()> listener);
    // Removing a listener that is no longer registered does nothing.
    void removeListener(ListenerId id);
    bool hasListeners() const { return !_listeners.empty(); }
    void notifyListeners();

    // Expires when this notifier is destroyed: whoever keeps a raw pointer to
    // it (a subscription's remover) tests this before using the pointer.
    std::weak_ptr<const void> lifetime() const { return _alive; }

private:
    struct Entry {
        ListenerId id;
        std::function<void()> callback;
    };
    std::vector<Entry> _listeners;
    ListenerId _nextId = 0;
    std::shared_ptr<const void> _alive = std::make_shared<const char>(0);
};

} // namespace zorv::ui
