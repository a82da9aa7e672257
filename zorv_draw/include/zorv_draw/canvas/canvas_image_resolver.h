#pragma once
// Watches a canvas controller and attaches decoded pictures to the image elements that lack
// one. A canvas view keeps one per controller; a headless export can use one as well.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class QTimer;

namespace zorv::draw {

class CanvasController;
class ImageLoaderRegistry;
struct ImageSource;

class CanvasImageResolver : public QObject {
    Q_OBJECT
public:
    // While more loads than this are in flight, notifications start none.
    static constexpr int kMaxLoadsInFlight = 64;

    // Starts watching and runs its change step once at once.
    explicit CanvasImageResolver(CanvasController *controller, QObject *parent = nullptr);
    ~CanvasImageResolver() override;

    // Stops watching. Loads already running still attach their pictures.
    void dispose();
    int loadsInFlight() const;
    bool isPending(const QString &elementId) const;

private:
    struct Shared;
    void onChanged();
    void armRetry(qint64 at);
    static QCoro::Task<> resolve(QPointer<CanvasImageResolver> self, QPointer<CanvasController> controller,
                                 std::shared_ptr<Shared> shared, QString id, ImageSource source,
                                 ImageLoaderRegistry *registry);

    QPointer<CanvasController> _controller;
    std::shared_ptr<Shared> _shared;
    QTimer *_retryTimer = nullptr;
    qint64 _retryAt = 0;
};

} // namespace zorv::draw
