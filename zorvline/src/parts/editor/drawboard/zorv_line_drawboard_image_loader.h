#pragma once
// Pictures of drawboard image elements named by address or path. Sources come from stored
// documents, so an address is fetched only over http or https (redirects only to those), with a
// transfer time-out and a byte cap, and a local path is read only inside the folders of a space
// whose board is open. One loader serves the process: it is registered once per registry, and a
// failed load is no picture (the registry caches nothing for it).
#include "zorv_draw/canvas/image_loader_registry.h"

#include <QImage>
#include <QString>

#include <memory>

namespace zorv {

class ZorvLineDrawboardImageLoader : public draw::ImageLoader {
public:
    struct Limits {
        int timeoutMs = 30000;
        qint64 maxBytes = 50ll * 1024 * 1024;
        int maxRedirects = 5;
    };

    static std::shared_ptr<ZorvLineDrawboardImageLoader> shared();
    // Appends the shared loader to the registry unless it is there already.
    static void ensureRegistered(draw::ImageLoaderRegistry &registry = draw::ImageLoaderRegistry::instance());
    // Local paths inside the folders of this space may be read from now on.
    static void allowSpace(const QString &spaceId);
    // Tests: folders allowed at once, and other limits.
    static void allowFolders(const QStringList &folders);
    static void setLimits(Limits limits);
    static Limits limits();

    bool supports(const draw::ImageSource &source) const override;
    // Throws with the reason on any failure.
    QCoro::Task<QImage> load(draw::ImageSource source) override;

    static QCoro::Task<QByteArray> fetchUrl(QString url);
    static QCoro::Task<QByteArray> readFile(QString path);
};

} // namespace zorv
