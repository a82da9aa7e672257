/*
 * Turns image sources into decoded images through the first registered loader that supports them,
 * with a cache and a retry pause around the work. A load checks the cache, then the pause left by
 * an earlier failure, then awaits the loader; success goes into the cache, failure sets a pause.
 * The cached images and a recency list together hold the total size to a byte budget, evicting the
 * least recently used first.
 */
#include "zorv_draw/canvas/image_loader_registry.h"

#include "zorv_draw/elements/image_element.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <typeinfo>

namespace zorv::draw {

size_t qHash(const ImageSource &s, size_t seed) {
    // Absent and empty fields differ: a marker byte before each present one.
    auto part = [](const std::optional<QString> &v, size_t h) { return v ? ::qHash(*v, h ^ 0x9e37u) : h; };
    size_t h = part(s.imageData, seed);
    h = part(s.url, h * 31);
    h = part(s.filePath, h * 31);
    if (s.bytes)
        h = ::qHash(*s.bytes, h * 31 + 7);
    return h;
}

// Copies just one field, in the order imageData, url, filePath. An element with both imageData and
// a url is therefore keyed by its imageData alone.
ImageSource toImageSource(const ImageElement &element) {
    const ImageElement::Fields &f = element.fields();
    ImageSource s;
    if (f.imageData)
        s.imageData = f.imageData;
    else if (f.url)
        s.url = f.url;
    else if (f.filePath)
        s.filePath = f.filePath;
    return s;
}

ImageLoader::~ImageLoader() = default;

namespace {

// Decodes off the UI thread: a large picture takes longer than a frame.
template <typename F>
QCoro::Task<QImage> imageRegistryDecodeOnWorker(F work) {
    QFuture<QImage> future = QtConcurrent::run(std::move(work));
    co_return co_await future;
}

class Base64ImageLoader final : public ImageLoader {
public:
    bool supports(const ImageSource &source) const override { return source.imageData.has_value(); }
    QCoro::Task<QImage> load(ImageSource source) override {
        // Read unchecked: the registry calls load only after supports has found the field present.
        // The worker's lambda captures its own copy.
        const QString text = *source.imageData;
        auto work = [text] { return ImageLoaderRegistry::decodeBase64(text); };
        co_return co_await imageRegistryDecodeOnWorker(std::move(work));
    }
};

class RawBytesImageLoader final : public ImageLoader {
public:
    bool supports(const ImageSource &source) const override { return source.bytes.has_value(); }
    QCoro::Task<QImage> load(ImageSource source) override {
        const QByteArray bytes = *source.bytes;
        auto work = [bytes] { return ImageLoaderRegistry::decodeBytes(bytes); };
        co_return co_await imageRegistryDecodeOnWorker(std::move(work));
    }
};

qint64 imageRegistrySteadyNow() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

ImageLoaderRegistry &ImageLoaderRegistry::instance() {
    static ImageLoaderRegistry *registry = new ImageLoaderRegistry; // lives for the process
    return *registry;
}

ImageLoaderRegistry::ImageLoaderRegistry() = default;

// Loads still awaiting hold the same flag and read it before they touch a member again.
ImageLoaderRegistry::~ImageLoaderRegistry() { *_alive = false; }

void ImageLoaderRegistry::registerLoader(std::shared_ptr<ImageLoader> loader, QString debugName) {
    if (!loader)
        return;
    if (debugName.isEmpty())
        debugName = QString::fromLatin1(typeid(*loader).name());
    _entries.append({std::move(loader), std::move(debugName)});
}

// Runs at the first load that has a source, so loaders registered before it stand ahead of the
// built-in ones and win for a source both support. A source with only a url or a file path needs a
// loader registered separately.
void ImageLoaderRegistry::ensureBuiltInsRegistered() {
    if (_builtInsRegistered)
        return;
    _builtInsRegistered = true;
    registerLoader(std::make_shared<Base64ImageLoader>(), QStringLiteral("base64"));
    registerLoader(std::make_shared<RawBytesImageLoader>(), QStringLiteral("bytes"));
}

QStringList ImageLoaderRegistry::debugNames() const {
    QStringList out;
    for (const Entry &e : _entries)
        out << e.debugName;
    return out;
}

void ImageLoaderRegistry::setClock(std::function<qint64()> clock) { _clock = std::move(clock); }

qint64 ImageLoaderRegistry::now() const { return _clock ? _clock() : imageRegistrySteadyNow(); }

// Gives 0 when no pause is running. An expired entry stays in _failures, so its attempt count
// carries on to the next failure.
qint64 ImageLoaderRegistry::retryPauseEnds(const ImageSource &source) const {
    const auto it = _failures.constFind(source);
    if (it == _failures.constEnd() || it->retryAt <= now())
        return 0;
    return it->retryAt;
}

QCoro::Task<std::optional<QImage>> ImageLoaderRegistry::load(ImageSource source) {
    if (source.isEmpty())
        co_return std::nullopt;
    ensureBuiltInsRegistered();
    if (auto it = _cache.find(source); it != _cache.end()) {
        _recent.splice(_recent.begin(), _recent, it->recent);
        const QImage hit = it->image;
        co_return hit;
    }
    if (retryPauseEnds(source) != 0)
        co_return std::nullopt;
    // A shared copy keeps the loader alive through the await, even if the registry is destroyed
    // meanwhile.
    std::shared_ptr<ImageLoader> loader;
    for (const Entry &e : _entries) {
        if (e.loader->supports(source)) {
            loader = e.loader;
            break;
        }
    }
    if (!loader)
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = _alive;
    QImage image;
    bool failed = false;
    try {
        image = co_await loader->load(source);
        failed = image.isNull();
    } catch (...) {
        failed = true;
    }
    if (!*alive)
        co_return failed ? std::nullopt : std::optional<QImage>(image);
    if (failed) {
        Failure &f = _failures[source];
        ++f.attempts;
        // The pause doubles with each failure in a row: with a first pause of P, attempts 1, 2 and
        // 3 wait P, 2P and 4P, until kLongestRetryPauseMs caps it. The shift count stops at 20,
        // however long the run of failures.
        const qint64 pause = std::min(kLongestRetryPauseMs, kFirstRetryPauseMs << std::min(f.attempts - 1, 20));
        f.retryAt = now() + pause;
        co_return std::nullopt;
    }
    _failures.remove(source);
    store(source, image);
    co_return image;
}

void ImageLoaderRegistry::store(const ImageSource &source, const QImage &image) {
    // Two loads of the same source can overlap, and the later one then finds an entry; it is taken
    // out along with its bytes, or they would be counted twice.
    if (auto it = _cache.find(source); it != _cache.end()) {
        _cacheBytes -= it->bytes;
        _recent.erase(it->recent);
        _cache.erase(it);
    }
    _recent.push_front(source);
    const qint64 bytes = image.sizeInBytes();
    _cache.insert(source, Cached{image, bytes, _recent.begin()});
    _cacheBytes += bytes;
    evictToBudget();
}

// With a budget of 100 and images of 60, 30 and 40 from newest to oldest, the total of 130 is
// over, so the 40 goes and 90 stays.
void ImageLoaderRegistry::evictToBudget() {
    // The newest image stays even when it alone is over the budget.
    while (_cacheBytes > _budget && _recent.size() > 1) {
        const ImageSource oldest = _recent.back();
        _recent.pop_back();
        const auto it = _cache.find(oldest);
        if (it != _cache.end()) {
            _cacheBytes -= it->bytes;
            _cache.erase(it);
        }
    }
}

void ImageLoaderRegistry::setCacheByteBudget(qint64 bytes) {
    _budget = std::max<qint64>(0, bytes);
    evictToBudget();
}

QImage ImageLoaderRegistry::decodeBase64(const QString &text) {
    QString data = text;
    // For "data:image/png;base64,AAAA" only "AAAA" is decoded. A prefix without a comma stays and
    // fails below, as ':' is no Base64 character.
    if (data.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = data.indexOf(u',');
        if (comma >= 0)
            data = data.mid(comma + 1);
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty input decodes without an error, so it needs its own test. In abort mode a line break
    // inside the data throws as well.
    if (!decoded || data.isEmpty())
        throw std::runtime_error("image data is not Base64");
    return decodeBytes(QByteArray(decoded.decoded.constData(), decoded.decoded.size()));
}

QImage ImageLoaderRegistry::decodeBytes(const QByteArray &bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("image bytes could not be decoded: " + reader.errorString().toStdString());
    return image;
}

} // namespace zorv::draw
