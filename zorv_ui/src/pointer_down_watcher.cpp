#include "zorv_ui/pointer_down_watcher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <map>

namespace zorv::ui {
namespace {

struct PointerDownSubscriber {
    PointerDownWatcher::Callback callback;
    std::uint64_t sincePress; // presses up to this serial are not reported
};

class PointerDownFilter : public QObject {
public:
    static PointerDownFilter &instance() {
        static auto *filter = new PointerDownFilter; // lives as long as the process
        return *filter;
    }

    std::uint64_t add(PointerDownWatcher::Callback callback) {
        const std::uint64_t id = ++_nextId;
        _subscribers.emplace(id, PointerDownSubscriber{std::move(callback), _pressSerial});
        if (_subscribers.size() == 1 && qApp)
            qApp->installEventFilter(this);
        return id;
    }
    void remove(std::uint64_t id) {
        _subscribers.erase(id);
        if (_subscribers.empty() && qApp)
            qApp->removeEventFilter(this);
    }
    int count() const { return int(_subscribers.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !watched->isWidgetType())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that the target ignores travels up to its parents as a copy: report it once.
        const PressKey key{mouse->timestamp(), mouse->globalPosition(), mouse->button(), type};
        if (key == _lastPress)
            return false;
        _lastPress = key;
        const std::uint64_t serial = ++_pressSerial;
        QPointer<QWidget> target = static_cast<QWidget *>(watched);
        const QPointF globalPos = mouse->globalPosition();
        // Callbacks may subscribe or unsubscribe: walk a snapshot of the ids.
        std::vector<std::uint64_t> ids;
        for (const auto &[id, s] : _subscribers)
            ids.push_back(id);
        for (std::uint64_t id : ids) {
            auto it = _subscribers.find(id);
            if (it == _subscribers.end() || it->second.sincePress >= serial)
                continue;
            const PointerDownWatcher::Callback callback = it->second.callback;
            callback(target, globalPos);
        }
        return false;
    }

private:
    struct PressKey {
        quint64 timestamp = 0;
        QPointF globalPos;
        Qt::MouseButton button = Qt::NoButton;
        QEvent::Type type = QEvent::None;
        bool operator==(const PressKey &o) const {
            return timestamp == o.timestamp && globalPos == o.globalPos && button == o.button && type == o.type;
        }
    };
    std::map<std::uint64_t, PointerDownSubscriber> _subscribers;
    std::uint64_t _nextId = 0;
    std::uint64_t _pressSerial = 0;
    PressKey _lastPress;
};

} // namespace

PointerDownWatcher::Subscription::~Subscription() { PointerDownFilter::instance().remove(_id); }

std::unique_ptr<PointerDownWatcher::Subscription> PointerDownWatcher::subscribe(Callback callback) {
    std::unique_ptr<Subscription> s(new Subscription);
    s->_id = PointerDownFilter::instance().add(std::move(callback));
    return s;
}

int PointerDownWatcher::subscriberCount() { return PointerDownFilter::instance().count(); }

} // namespace zorv::ui
