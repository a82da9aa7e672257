#pragma once
// Calls `seen` as each repaint of a window is asked for, before it paints: installed as an event
// filter on the window, it sees each UpdateRequest, so a test can check every frame's widgets as
// they will be painted.
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace zorv::test {

class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(std::function<void()> seen) : _seen(std::move(seen)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::UpdateRequest)
            _seen();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _seen;
};

} // namespace zorv::test
