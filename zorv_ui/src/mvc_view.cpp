#include "zorv_ui/mvc_view.h"

#include "zorvline_shared/log_util.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv::ui {

MvcView::MvcView(MvcController *controller, QWidget *parent, Builder builder)
    : QWidget(parent), _controller(controller), _builder(std::move(builder)) {
    Q_ASSERT(controller);
    QTimer::singleShot(0, this, [this] { mount(); });
}

MvcView::~MvcView() { dispose(); }

void MvcView::mount() {
    if (_mounted || _disposed)
        return;
    _mounted = true;
    onInitState();
    if (!_controller)
        return; // deleted before the view came up: nothing to bind
    attachController();
    runBuild();
}

void MvcView::attachController() {
    _controller->onInitState(this, this);
    _listenerId = _controller->addListener([this] { onControllerChanged(); });
    _controller->didChangeDependencies();
}

void MvcView::dispose() {
    if (!_mounted || _disposed) {
        _disposed = true;
        return;
    }
    _disposed = true;
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller->onDispose();
    }
}

void MvcView::setController(MvcController *controller) {
    Q_ASSERT(controller);
    // The QPointer is null when the old controller was deleted meanwhile.
    MvcController *old = _controller;
    _controller = controller;
    if (!_mounted || _disposed)
        return;
    if (!old) {
        // Nothing to take over from: the new controller starts as at mounting.
        attachController();
        onControllerChanged();
        return;
    }
    old->removeListener(_listenerId);
    _listenerId = _controller->addListener([this] { onControllerChanged(); });
    _controller->onDidUpdateWidget(this, old);
    onControllerChanged();
}

bool MvcView::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show)
        mount();
    return QWidget::event(e);
}

void MvcView::changeEvent(QEvent *e) {
    // What the view reads from its surroundings changed: a new dependency pass.
    switch (e->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LanguageChange:
        if (isMounted() && _controller) {
            _controller->didChangeDependencies();
            onControllerChanged();
        }
        break;
    default:
        break;
    }
    QWidget::changeEvent(e);
}

void MvcView::onControllerChanged() {
    if (!isMounted() || _buildScheduled)
        return;
    _buildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _buildScheduled = false;
        if (isMounted())
            runBuild();
    });
}

void MvcView::runBuild() {
    try {
        ++_buildCount;
        build();
    } catch (...) {
        const ErrorDescription d = describeException(std::current_exception());
        LogUtil::print(QStringLiteral("[MvcView] build failed: %1: %2").arg(d.typeName, d.text));
    }
}

void MvcView::build() {
    QWidget *content = _builder ? _builder(this) : nullptr;
    if (!content)
        content = new QWidget(this); // an empty container
    if (content == _built)
        return;
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    if (_built) {
        layout()->removeWidget(_built);
        _built->deleteLater();
    }
    content->setParent(this);
    layout()->addWidget(content);
    _built = content;
}

MvcControllerProvider::MvcControllerProvider(QWidget *child, QWidget *parent) : QWidget(parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
}

} // namespace zorv::ui
