/*
 * Keeps tab controllers in a process-wide map, so that a rebuilt view with the same key picks up
 * the index its predecessor left. The view's constructor finds or creates the controller, hands it
 * to the builder for the bar and, if the index differs from the requested one, queues an
 * animateTo. The controller's index changes at once, while the animation drives just the value
 * that animationTick reports. A controller belongs to the nearest GlobalTickerProvider or to a
 * holder that is never deleted.
 */
#include "kit/layout/global_tab_view.h"
#include "moc_global_tab_view.cpp"

#include <QEasingCurve>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <map>

namespace zorv {

namespace {
std::map<QString, GlobalTabController *> &globalTabControllers() {
    static std::map<QString, GlobalTabController *> controllers;
    return controllers;
}
// The owner of controllers made without a provider: they live for the whole process.
// Never deleted, so nothing of it runs after the application has gone.
QObject &globalTabHolder() {
    static QObject *holder = new QObject;
    return *holder;
}
} // namespace

GlobalTabController::GlobalTabController(int length, int initialIndex, QObject *parent)
    : QObject(parent), _length(length), _index(initialIndex), _previous(initialIndex) {
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kAnimationMs);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toDouble();
        Q_EMIT animationTick(_value);
    });
}

bool GlobalTabController::indexIsChanging() const { return _animation->state() == QAbstractAnimation::Running; }

void GlobalTabController::setIndex(int index) {
    if (index < 0 || index >= _length || index == _index)
        return;
    // Stopped first, so that no later tick overwrites the 1 that marks the move as finished.
    _animation->stop();
    _previous = _index;
    _index = index;
    _value = 1;
    Q_EMIT indexChanged(index);
}

void GlobalTabController::animateTo(int index) {
    // An index out of range or equal to the current one is ignored without a signal; with a length
    // of 0 that is any index.
    if (index < 0 || index >= _length || index == _index)
        return;
    _previous = _index;
    _index = index;
    _value = 0;
    Q_EMIT indexChanged(index);
    // start() does nothing on a running animation, so a second move within the 300 ms needs this
    // stop to begin again from 0.
    _animation->stop();
    _animation->start();
}

GlobalTickerProvider::GlobalTickerProvider(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("GlobalTickerProvider"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

// The search begins at the context itself, so a provider passed in finds itself. A null context,
// or one with no provider above it, gives null.
GlobalTickerProvider *GlobalTickerProvider::of(QWidget *context) {
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *p = qobject_cast<GlobalTickerProvider *>(w))
            return p;
    }
    return nullptr;
}

GlobalTabController *GlobalTabView::cachedController(const QString &key) {
    auto &map = globalTabControllers();
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

void GlobalTabView::resetForTests() {
    std::map<QString, GlobalTabController *> all;
    // Swapped out before the deletes: each controller's destroyed handler looks in the live map,
    // finds it empty and so erases nothing from the container being walked.
    all.swap(globalTabControllers());
    for (auto &[key, controller] : all)
        delete controller;
}

GlobalTabView::GlobalTabView(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("GlobalTabView"));
    auto &map = globalTabControllers();
    GlobalTabController *controller = cachedController(_settings.key);
    // With 3 tabs cached and 4 asked for, a new controller takes the slot, and the old one stays
    // with its parent.
    if (!controller || controller->length() != _settings.length) {
        // A new one ticks on the application-wide provider, so it stays valid after this view.
        GlobalTickerProvider *provider = GlobalTickerProvider::of(parent);
        controller = new GlobalTabController(_settings.length, _settings.initialIndex,
                                             provider ? static_cast<QObject *>(provider) : &globalTabHolder());
        map[_settings.key] = controller;
        const QString key = _settings.key;
        // A provider that goes takes its controllers along: forget them.
        connect(controller, &QObject::destroyed, [key, controller] {
            auto &controllers = globalTabControllers();
            auto it = controllers.find(key);
            // The slot may have been refilled since, so the pointers are compared: the end of an
            // older controller must not drop the newer one under the same key.
            if (it != controllers.end() && it->second == controller)
                controllers.erase(it);
        });
    }
    _controller = controller;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_settings.builder)
        if (QWidget *bar = _settings.builder(this, controller))
            layout->addWidget(bar);
    if (controller->index() != _settings.initialIndex) {
        QPointer<GlobalTabView> self(this);
        QPointer<GlobalTabController> guard(controller);
        const int target = _settings.initialIndex;
        // After the first frame: the cached tab shows first, then moves.
        QTimer::singleShot(0, this, [self, guard, target] {
            if (self && guard && guard->index() != target)
                guard->animateTo(target);
        });
    }
}

} // namespace zorv
