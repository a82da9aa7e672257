/*
 * Keeps callbacks under increasing ids and runs them in the order they were added.
 */
#include "zorv_richtext/controller/change_notifier.h"

#include <algorithm>

namespace zorv::richtext {

ChangeNotifier::ListenerId ChangeNotifier::addListener(Listener listener) {
    const ListenerId id = _nextId++;
    _listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}

void ChangeNotifier::notifyListeners() {
    if (_listeners.empty())
        return;
    // A callback may add or remove listeners, so the loop runs over a copy; its shared pointers
    // keep a callback alive even while it removes itself.
    const auto listeners = _listeners;
    for (const auto &[id, listener] : listeners) {
        // Skips a listener removed earlier in this round; one added during it waits for the next.
        const bool stillThere = std::any_of(_listeners.begin(), _listeners.end(),
                                            [id = id](const auto &entry) { return entry.first == id; });
        if (stillThere)
            (*listener)();
    }
}

} // namespace zorv::richtext
