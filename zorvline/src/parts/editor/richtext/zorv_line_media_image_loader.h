#pragma once
// Pictures of note media: a local file, an http(s) address or an image data URI, decoded on
// a worker within an allocation limit and scaled down to a bounded size, kept in a small
// cache shared by every view. Addresses come from documents, so a fetch has a time-out, a
// size cap and at most a few redirects, each to http or https.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zorv {

class ZorvLineMediaImageLoader : public QObject {
public:
    enum class SourceKind { localFile, remote, dataUri };
    struct Limits {
        int timeoutMs = 15000;
        qint64 maxBytes = 64 * 1024 * 1024;
        int maxRedirects = 5;
        int allocationLimitMb = 256;
        int maxDimension = 2048; // longest side after decoding
    };

    ZorvLineMediaImageLoader();
    explicit ZorvLineMediaImageLoader(Limits limits, QObject *parent = nullptr);
    ~ZorvLineMediaImageLoader() override;
    static ZorvLineMediaImageLoader &shared();

    // The cached picture of the source, or a null image.
    QImage cached(SourceKind kind, const QString &source) const;
    // Answers the picture, or a null image when it cannot be read or decoded. The answer
    // comes later, never inside the call; loads of one source share one read.
    void load(SourceKind kind, const QString &source, std::function<void(const QImage &)> callback);
    void clearCache();

    // Decodes within the limits; null when the bytes are no picture.
    static QImage decode(const QByteArray &bytes, const Limits &limits);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zorv
