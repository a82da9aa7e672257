#pragma once
// The keyboard as one process-wide source of key events. A handler registered
// here hears every key press and release that reaches a window of the
// application, before the focused widget does, whatever has the focus.
// Views that register a handler remove it when they go.
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>

class QKeyEvent;

namespace zorv::ui {

class HardwareKeyboard {
public:
    // Returns true to consume the event.
    using Handler = std::function<bool(QKeyEvent *event)>;
    using HandlerId = quint64;

    static HardwareKeyboard &instance();
    HandlerId addHandler(Handler handler);
    // Removing a handler that is gone does nothing.
    void removeHandler(HandlerId id);
    std::size_t handlerCount() const;

private:
    HardwareKeyboard();
    ~HardwareKeyboard();
    class Filter;
    std::unique_ptr<Filter> _filter;
};

} // namespace zorv::ui
