#pragma once
// The cover picture of a video block, fetched from the http or https address that the block
// carries. Addresses come from peers and documents, so the fetch is bounded: a time-out, a
// size cap, redirects only to http or https and only a few, decoding within an allocation
// limit and scaled down to the frame. Any failure answers a null image (the gradient shows).
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zorv::richtext {

struct VideoCoverLoaderLimits {
    int timeoutMs = 15000;
    qint64 maxBytes = 8 * 1024 * 1024;
    int maxRedirects = 5;
    int allocationLimitMb = 64;
};

class VideoCoverLoader final : public QObject {
public:
    explicit VideoCoverLoader(VideoCoverLoaderLimits limits = {}, QObject *parent = nullptr);
    ~VideoCoverLoader() override;
    static VideoCoverLoader &shared();

    // Only http and https addresses are fetched.
    static bool isFetchable(const QString &coverUrl);
    // Fetches the cover and answers it scaled to cover the frame (at most its size in each
    // direction that the picture has), or a null image. The answer comes later, never inside
    // the call; a cancelled load answers nothing.
    using Callback = std::function<void(const QImage &image)>;
    quint64 load(const QString &coverUrl, QSize frame, Callback callback);
    void cancel(quint64 loadId);
    int activeLoads() const;
    // Decodes the bytes within the limits, scaled to cover the frame; null when they do not decode.
    static QImage decode(const QByteArray &bytes, QSize frame, int allocationLimitMb);

private:
    struct Load;
    void start(const std::shared_ptr<Load> &load, const QUrl &url);
    void send(const std::shared_ptr<Load> &load, const QUrl &url);
    void finish(const std::shared_ptr<Load> &load, const QImage &image);

    VideoCoverLoaderLimits _limits;
    QNetworkAccessManager *_network;
    std::vector<std::shared_ptr<Load>> _loads;
    quint64 _nextId = 1;
};

// "Cover", or "Cover: " and the last non-blank path segment (or the whole text).
QString videoCoverLabel(const QString &coverUrl);

} // namespace zorv::richtext
