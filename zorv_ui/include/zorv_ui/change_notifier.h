#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace zorv::ui {

// A listenable object: listeners are plain callbacks, called in the order they were added.
class ChangeNotifier {
public:
    using ListenerId = std::uint64_t;
    virtual ~ChangeNotifier() = default;

    ListenerId addListener(std::function<void()> listener);
    // Removing a listener that is no longer registered does nothing.
    void removeListener(ListenerId id);
    bool hasListeners() const { return !_listeners.empty(); }
    void notifyListeners();

private:
    struct Entry {
        ListenerId id;
        std::function<void()> callback;
    };
    std::vector<Entry> _listeners;
    ListenerId _nextId = 0;
};

} // namespace zorv::ui
