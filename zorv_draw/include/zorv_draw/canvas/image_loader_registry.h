#pragma once
// Decoded pictures for image elements: pluggable loaders asked in registration order, a cache
// of decoded images within a byte budget, and a growing pause before a failed source is tried
// again.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zorv::draw {

class ImageElement;

// Where pixels come from; every field optional.
struct ImageSource {
    // Base64, bare or as a data URL (the data after its first comma).
    std::optional<QString> imageData;
    std::optional<QString> url;
    std::optional<QString> filePath;
    // Encoded bytes.
    std::optional<QByteArray> bytes;

    bool isEmpty() const { return !imageData && !url && !filePath; }
    bool operator==(const ImageSource &) const = default;
};

size_t qHash(const ImageSource &source, size_t seed = 0);

// The first of imageData, url and filePath the element has, alone; an empty source without.
ImageSource toImageSource(const ImageElement &element);

class ImageLoader {
public:
    virtual ~ImageLoader();
    virtual bool supports(const ImageSource &source) const = 0;
    // The decoded image; any exception (or a null image) is a failure.
    virtual QCoro::Task<QImage> load(ImageSource source) = 0;
};

class ImageLoaderRegistry {
public:
    // 256 MiB of decoded pixels.
    static constexpr qint64 kDefaultCacheBytes = 256ll * 1024 * 1024;
    // The first pause after a failure; each further failure doubles it, up to the longest.
    static constexpr qint64 kFirstRetryPauseMs = 1000;
    static constexpr qint64 kLongestRetryPauseMs = 5 * 60 * 1000;

    // The process's registry, made at first use.
    static ImageLoaderRegistry &instance();
    ImageLoaderRegistry();
    ~ImageLoaderRegistry();
    ImageLoaderRegistry(const ImageLoaderRegistry &) = delete;
    ImageLoaderRegistry &operator=(const ImageLoaderRegistry &) = delete;

    // Appends an entry (the same loader twice makes two); loaders are never removed.
    void registerLoader(std::shared_ptr<ImageLoader> loader, QString debugName = {});
    // Appends the Base64 and raw-bytes loaders, once.
    void ensureBuiltInsRegistered();
    QStringList debugNames() const;

    // The cached image of an equal source, else the first supporting loader's image, cached.
    // None for an empty source, when no loader supports it, when the loader fails, and while
    // the source waits out its pause after a failure.
    QCoro::Task<std::optional<QImage>> load(ImageSource source);

    // When the source may be tried again after failing (milliseconds of the clock); 0 when it
    // has not failed or its pause is over.
    qint64 retryPauseEnds(const ImageSource &source) const;
    // The decoded images are kept within the budget, the least recently used dropped first.
    void setCacheByteBudget(qint64 bytes);
    qint64 cacheByteBudget() const { return _budget; }
    qint64 cacheBytes() const { return _cacheBytes; }
    qsizetype cacheCount() const { return _cache.size(); }
    bool isCached(const ImageSource &source) const { return _cache.contains(source); }
    // Milliseconds; the steady clock unless a test gives its own.
    void setClock(std::function<qint64()> clock);
    qint64 now() const;

    // The shared decoding steps: the Base64 text after a data URL's first comma, and the first
    // frame of encoded bytes at full size. Both throw on failure.
    static QImage decodeBase64(const QString &text);
    static QImage decodeBytes(const QByteArray &bytes);

private:
    struct Entry {
        std::shared_ptr<ImageLoader> loader;
        QString debugName;
    };
    struct Cached {
        QImage image;
        qint64 bytes = 0;
        std::list<ImageSource>::iterator recent;
    };
    struct Failure {
        int attempts = 0;
        qint64 retryAt = 0;
    };
    void store(const ImageSource &source, const QImage &image);
    void evictToBudget();

    QList<Entry> _entries;
    bool _builtInsRegistered = false;
    QHash<ImageSource, Cached> _cache;
    std::list<ImageSource> _recent; // most recent first
    qint64 _cacheBytes = 0;
    qint64 _budget = kDefaultCacheBytes;
    QHash<ImageSource, Failure> _failures;
    std::function<qint64()> _clock;
    // Keeps loads that end after the registry from touching it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::draw
