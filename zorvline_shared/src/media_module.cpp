#include "zorvline_shared/media_module.h"

#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace zorv::media {
namespace {

MediaModule *loadMediaModule() {
    // In a build the module is in lib/ beside the executables' bin/; else on the library path.
    const QStringList places{QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libzorvline_media.so"),
                             QStringLiteral("libzorvline_media.so")};
    QString failure;
    for (const QString &place : places) {
        QLibrary library(place); // never unloaded: the module's objects live until the process ends
        if (!library.load()) {
            failure = library.errorString();
            continue;
        }
        using Entry = MediaModule *(*)();
        if (auto entry = reinterpret_cast<Entry>(library.resolve(kMediaModuleEntry)))
            return entry();
        failure = library.errorString();
    }
    LogUtil::warn(QStringLiteral("[MediaModule] the camera and sounds are not available: ") + failure);
    return nullptr;
}

} // namespace

MediaModule *mediaModule() {
    static MediaModule *const module = loadMediaModule();
    return module;
}

} // namespace zorv::media
