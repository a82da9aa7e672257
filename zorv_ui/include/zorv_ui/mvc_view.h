#pragma once
// The view half of every screen. The view carries one controller, forwards
// its life-cycle to it in a fixed order and rebuilds on updateView():
//   mount: view onInitState → controller onInitState (+ onInit) → subscribe
//          → didChangeDependencies → build
//   setController: controller moved, new controller's onDidUpdateWidget(old)
//   dispose (or destruction): unsubscribe → controller onDispose
// Mounting happens when the view is first polished or shown, or at the next
// turn of the event loop after construction, whichever comes first.
#include "zorv_ui/mvc_controller.h"

#include <QWidget>
#include <functional>

namespace zorv::ui {

class MvcView : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context)>;

    explicit MvcView(MvcController *controller, QWidget *parent = nullptr, Builder builder = {});
    ~MvcView() override;

    MvcController *controller() const { return _controller; }
    // The parent rebuilt this view with a new controller object. When the old
    // controller was deleted meanwhile, the new one is initialised as at mounting.
    void setController(MvcController *controller);

    void mount();   // idempotent
    void dispose(); // idempotent; the destructor calls it
    bool isMounted() const { return _mounted && !_disposed; }
    int buildCount() const { return _buildCount; }

protected:
    // The view's own layout: syncs the widgets from the controller. The base
    // shows what the builder returns, or an empty container.
    virtual void build();
    virtual void onInitState() {}
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void onControllerChanged();
    void attachController();
    void runBuild();

    QPointer<MvcController> _controller;
    Builder _builder;
    ChangeNotifier::ListenerId _listenerId = 0;
    bool _mounted = false;
    bool _disposed = false;
    bool _buildScheduled = false;
    int _buildCount = 0;
    QPointer<QWidget> _built;
};

// The controller of type T of the nearest enclosing MvcView above the context
// (the context's own view is never the answer), or null.
template <typename T = MvcController>
T *findController(QWidget *context) {
    for (QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<MvcView *>(w)) {
            if (auto *c = dynamic_cast<T *>(view->controller()))
                return c;
        }
    }
    return nullptr;
}

// Shows its one child unchanged.
class MvcControllerProvider : public QWidget {
    Q_OBJECT
public:
    explicit MvcControllerProvider(QWidget *child, QWidget *parent = nullptr);
};

} // namespace zorv::ui
