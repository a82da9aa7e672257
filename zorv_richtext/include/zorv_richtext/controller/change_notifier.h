#pragma once
// Listeners of the editor's satellite controllers (find, outline, slash menu, toolbar,
// statistics): called synchronously, in the order they were added, on every change.
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zorv::richtext {

class ChangeNotifier {
public:
    using ListenerId = quint64;
    using Listener = std::function<void()>;

    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier &) = delete;
    ChangeNotifier &operator=(const ChangeNotifier &) = delete;

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    bool hasListeners() const { return !_listeners.empty(); }

protected:
    ~ChangeNotifier() = default;
    // A listener may add or remove listeners: the ones present now are called, unless
    // removed before their turn.
    void notifyListeners();
    void releaseListeners() { _listeners.clear(); }

private:
    ListenerId _nextId = 1;
    std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> _listeners;
};

} // namespace zorv::richtext
