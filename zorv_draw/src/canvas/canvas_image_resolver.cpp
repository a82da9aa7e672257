/*
 * Fills in the pictures of image elements that have a source but no decoded image. The constructor
 * and the controller's changed signal run a scan that starts a coroutine for a visible element
 * still lacking its picture; the coroutine loads through the registry and writes the image back
 * into the controller. Ids being loaded sit in a shared set, so repeated scans skip them, and a
 * single timer repeats the scan when a failed source's pause ends.
 */
#include "zorv_draw/canvas/canvas_image_resolver.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/image_loader_registry.h"
#include "zorv_draw/elements/image_element.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>

namespace zorv::draw {

// Outlives the resolver: loads in flight end after it.
struct CanvasImageResolver::Shared {
    QSet<QString> pendingIds;
};

// Arguments come by value because the coroutine's frame outlives the call that started it; self
// and controller are weak and are tested after the await. The picture is delivered through the
// controller, so it still lands once the resolver is gone.
QCoro::Task<> CanvasImageResolver::resolve(QPointer<CanvasImageResolver> self, QPointer<CanvasController> controller,
                                           std::shared_ptr<Shared> shared, QString id, ImageSource source,
                                           ImageLoaderRegistry *registry) {
    std::optional<QImage> image;
    try {
        image = co_await registry->load(source);
    } catch (...) {
        image.reset();
    }
    shared->pendingIds.remove(id);
    if (!image || image->isNull()) {
        // Looked at again once the source's pause is over.
        if (self && self->_controller) {
            if (const qint64 pauseEnds = registry->retryPauseEnds(source))
                self->armRetry(pauseEnds);
        }
        co_return;
    }
    if (!controller)
        co_return;
    // Still the element the load was for: an image element without a picture.
    const auto current = elementCast<ImageElement>(controller->elementById(id));
    if (!current || !current->image().isNull())
        co_return;
    controller->applyElementUpdated(id, current->copyWith({.image = *image}));
}

CanvasImageResolver::CanvasImageResolver(CanvasController *controller, QObject *parent)
    : QObject(parent), _controller(controller), _shared(std::make_shared<Shared>()) {
    _retryTimer = new QTimer(this);
    _retryTimer->setSingleShot(true);
    connect(_retryTimer, &QTimer::timeout, this, [this] {
        _retryAt = 0;
        onChanged();
    });
    if (controller)
        connect(controller, &CanvasController::changed, this, &CanvasImageResolver::onChanged);
    onChanged();
}

CanvasImageResolver::~CanvasImageResolver() { dispose(); }

void CanvasImageResolver::dispose() {
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = nullptr;
    _retryTimer->stop();
    _shared->pendingIds.clear();
}

int CanvasImageResolver::loadsInFlight() const { return int(_shared->pendingIds.size()); }

bool CanvasImageResolver::isPending(const QString &elementId) const { return _shared->pendingIds.contains(elementId); }

// Keeps only the earliest retry: with one due at 5000, a request for 8000 is dropped, while one
// for 3000 replaces it. The dropped one is not lost, since the scan at 5000 finds that source
// still paused and arms again.
void CanvasImageResolver::armRetry(qint64 at) {
    if (_retryAt != 0 && _retryAt <= at)
        return;
    _retryAt = at;
    ImageLoaderRegistry &registry = _controller->imageLoaderRegistry();
    _retryTimer->start(int(std::clamp<qint64>(at - registry.now(), 0, 24 * 3600 * 1000)));
}

void CanvasImageResolver::onChanged() {
    if (!_controller || _shared->pendingIds.size() > kMaxLoadsInFlight)
        return;
    CanvasController *controller = _controller;
    ImageLoaderRegistry &registry = controller->imageLoaderRegistry();
    const QList<ElementPtr> elements = controller->state().elements;
    for (const ElementPtr &e : elements) {
        const auto *image = e->as<ImageElement>();
        if (!image || !image->image().isNull() || !image->visible() || _shared->pendingIds.contains(image->id()))
            continue;
        const ImageSource source = toImageSource(*image);
        // A source that failed waits out its pause; the resolver looks again when it ends.
        if (const qint64 pauseEnds = registry.retryPauseEnds(source)) {
            armRetry(pauseEnds);
            continue;
        }
        // Inserted before the start, since a cached image can finish the coroutine within this
        // call; inserted afterwards, the id would never be removed.
        _shared->pendingIds.insert(image->id());
        // The pending set lives in the shared state, which the load keeps alive.
        fireAndForget(resolve(this, _controller, _shared, image->id(), source, &registry));
    }
}

} // namespace zorv::draw
