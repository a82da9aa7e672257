/*
 * Keeps callbacks under increasing ids and calls them in the order they were added.
 */
#include "zorv_ui/change_notifier.h"

#include <algorithm>

namespace zorv::ui {

ChangeNotifier::ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
    const ListenerId id = ++_nextId;
    _listeners.push_back({id, std::move(listener)});
    return id;
}

// An unknown or already removed id is ignored.
void ChangeNotifier::removeListener(ListenerId id) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(), [id](const Entry &e) { return e.id == id; });
    if (it != _listeners.end())
        _listeners.erase(it);
}

void ChangeNotifier::notifyListeners() {
    // A snapshot: listeners may add or remove listeners while being called,
    // and may even destroy this notifier.
    const std::vector<Entry> snapshot = _listeners;
    // Tells whether a callback destroyed this object, after which no member may be touched.
    const std::weak_ptr<const void> alive = _alive;
    for (const Entry &e : snapshot) {
        if (alive.expired())
            return;
        // A listener removed by an earlier callback is skipped; one added meanwhile waits for the
        // next round.
        const bool stillThere =
            std::any_of(_listeners.begin(), _listeners.end(), [&](const Entry &x) { return x.id == e.id; });
        if (stillThere)
            e.callback();
    }
}

} // namespace zorv::ui
