#pragma once
// The pieces of Qt Multimedia that the program uses (the avatar camera, the notice sound), in a
// module loaded at their first use: linked with the program, Qt Multimedia and the dozen sound
// libraries it brings were mapped and bound at every start, before main().
#include <QString>

#include <functional>
#include <memory>

class QImage;
class QObject;
class QUrl;

namespace zorv::media {

// A started camera; it sends its frames until it is destroyed.
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
};

// A short sound played from a file or a resource.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QUrl &source) = 0;
};

class MediaModule {
public:
    virtual ~MediaModule() = default;
    virtual bool hasCamera() = 0;
    // The default camera, started, or none when there is no camera. Frames and errors come on
    // the thread of `context`, while it lives.
    virtual std::unique_ptr<CameraFeed> startCamera(QObject *context, std::function<void(const QImage &)> onFrame,
                                                   std::function<void(const QString &)> onError) = 0;
    virtual std::unique_ptr<SoundPlayer> makeSoundPlayer() = 0;
};

// The module, loaded at the first call; nullptr (and a warning in the log) when it cannot be.
MediaModule *mediaModule();

// The name of the module's entry, an extern "C" function returning its MediaModule.
inline constexpr char kMediaModuleEntry[] = "zorvMediaModule";

} // namespace zorv::media
