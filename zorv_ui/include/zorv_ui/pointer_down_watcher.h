#pragma once
// Tells its subscribers about every pointer-down of the application, once per
// press, before the pressed widget handles it. It never consumes the event.
// The application event filter is installed while at least one subscription lives.
#include <QPointF>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace zorv::ui {

class PointerDownWatcher {
public:
    // target: the widget the press is delivered to; globalPos: where it happened on the screen.
    using Callback = std::function<void(QWidget *target, const QPointF &globalPos)>;

    // Ends the subscription when destroyed. A subscription made while a press is
    // being delivered does not see that press.
    class Subscription {
    public:
        ~Subscription();
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

    private:
        friend class PointerDownWatcher;
        Subscription() = default;
        std::uint64_t _id = 0;
    };

    [[nodiscard]] static std::unique_ptr<Subscription> subscribe(Callback callback);
    static int subscriberCount();
};

} // namespace zorv::ui
