#include "zorv_ui/hardware_keyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <vector>

namespace zorv::ui {

// Installed on the application while a handler is registered.
class HardwareKeyboard::Filter : public QObject {
public:
    struct Entry {
        HandlerId id;
        Handler handler;
    };
    std::vector<Entry> handlers;
    HandlerId nextId = 0;
    bool installed = false;

    void sync() {
        auto *app = QCoreApplication::instance();
        if (!app)
            return;
        if (!handlers.empty() && !installed) {
            app->installEventFilter(this);
            installed = true;
        } else if (handlers.empty() && installed) {
            app->removeEventFilter(this);
            installed = false;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A key event reaches its window first and is then passed on to widgets:
        // taking it at the window hears each key once.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // A handler may remove itself or others while it runs: walk a copy of the ids.
        std::vector<HandlerId> ids;
        ids.reserve(handlers.size());
        for (const Entry &e : handlers)
            ids.push_back(e.id);
        bool consumed = false;
        for (HandlerId id : ids) {
            for (const Entry &e : handlers) {
                if (e.id != id)
                    continue;
                const Handler handler = e.handler; // the entry may go while it runs
                consumed = handler(key) || consumed;
                break;
            }
        }
        return consumed;
    }
};

HardwareKeyboard::HardwareKeyboard() : _filter(std::make_unique<Filter>()) {}
HardwareKeyboard::~HardwareKeyboard() = default;

HardwareKeyboard &HardwareKeyboard::instance() {
    static HardwareKeyboard keyboard;
    return keyboard;
}

HardwareKeyboard::HandlerId HardwareKeyboard::addHandler(Handler handler) {
    const HandlerId id = ++_filter->nextId;
    _filter->handlers.push_back({id, std::move(handler)});
    _filter->sync();
    return id;
}

void HardwareKeyboard::removeHandler(HandlerId id) {
    auto &list = _filter->handlers;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id == id) {
            list.erase(it);
            break;
        }
    }
    _filter->sync();
}

std::size_t HardwareKeyboard::handlerCount() const { return _filter->handlers.size(); }

} // namespace zorv::ui
