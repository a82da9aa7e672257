// The module of Qt Multimedia's pieces (zorvline_shared/media_module.h), loaded at their first use.
#include "zorvline_shared/media_module.h"

#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class QtCameraFeed final : public zorv::media::CameraFeed {
public:
    QtCameraFeed(QObject *context, std::function<void(const QImage &)> onFrame,
                 std::function<void(const QString &)> onError)
        : _camera(QMediaDevices::defaultVideoInput()) {
        _session.setCamera(&_camera);
        _session.setVideoSink(&_sink);
        // With context as receiver, the callbacks run on its thread and end when it is destroyed.
        // Both connections are made before start(), so no early frame or error is missed.
        QObject::connect(&_sink, &QVideoSink::videoFrameChanged, context,
                         [onFrame = std::move(onFrame)](const QVideoFrame &frame) {
                             // A frame that cannot be converted gives a null image and is skipped.
                             const QImage image = frame.toImage();
                             if (!image.isNull())
                                 onFrame(image);
                         });
        QObject::connect(&_camera, &QCamera::errorOccurred, context,
                         [onError = std::move(onError)](QCamera::Error, const QString &message) { onError(message); });
        _camera.start();
    }
    ~QtCameraFeed() override {
        // Stops the camera and detaches both parts while all three members still exist.
        _camera.stop();
        _session.setVideoSink(nullptr);
        _session.setCamera(nullptr);
    }

private:
    QCamera _camera;
    QMediaCaptureSession _session;
    QVideoSink _sink;
};

class QtSoundPlayer final : public zorv::media::SoundPlayer {
public:
    void play(const QUrl &source) override {
        _effect.setSource(source);
        _effect.play();
    }

private:
    // Playback goes on after play() returns, so the effect must outlive the call; a new play()
    // reuses it with the new source.
    QSoundEffect _effect;
};

class QtMediaModule final : public zorv::media::MediaModule {
public:
    bool hasCamera() override { return !QMediaDevices::videoInputs().isEmpty(); }
    std::unique_ptr<zorv::media::CameraFeed> startCamera(QObject *context, std::function<void(const QImage &)> onFrame,
                                                        std::function<void(const QString &)> onError) override {
        // Asked at each call, so a camera plugged in later is found.
        if (!hasCamera())
            return nullptr;
        return std::make_unique<QtCameraFeed>(context, std::move(onFrame), std::move(onError));
    }
    std::unique_ptr<zorv::media::SoundPlayer> makeSoundPlayer() override { return std::make_unique<QtSoundPlayer>(); }
};

} // namespace

// The name must match kMediaModuleEntry, and C linkage keeps it unmangled for the lookup. The
// module is built at the first call and stays owned here, so callers must not delete it.
extern "C" Q_DECL_EXPORT zorv::media::MediaModule *zorvMediaModule() {
    static QtMediaModule module;
    return &module;
}
