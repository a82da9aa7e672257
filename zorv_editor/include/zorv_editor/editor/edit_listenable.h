#pragma once
// Small listenables of the edit controller: its own listener list, the modal layer's
// notifier, the event hub and the (stateless) search state.
#include <functional>
#include <utility>
#include <vector>

namespace zorv::editor {

// A list of listeners that a change notifies; a listener may remove itself while notified.
class EditListenable {
public:
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    void notifyListeners();

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

// The notifier of the editor view's modal layers.
class ModalController : public EditListenable {};

// The editor's event hub: emitted when the content view attaches and when it goes away.
struct EventManager {
    std::vector<std::function<void()>> listeners;
    void emit() const {
        const auto copy = listeners;
        for (const auto &listener : copy)
            listener();
    }
};

// The editor's search; it holds nothing yet.
struct SearchState {};

} // namespace zorv::editor
