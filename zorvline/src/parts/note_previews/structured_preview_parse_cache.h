#pragma once
// The process-wide cache of parsed card previews (drawboard and mind-map notes),
// keyed by a digest of the parsed inputs, so that rebuilding a list of cards
// never decodes the same JSON twice. Least recently used entries go first.
#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace zorv {

struct StructuredPreviewCacheKey {
    std::optional<QString> spaceId;
    std::optional<QString> noteId;
    std::optional<qint64> updateTime; // microseconds since the epoch
    QString fingerprint;
    QString kind; // "drawboard" or "mindMap"

    bool operator==(const StructuredPreviewCacheKey &other) const = default;
};

size_t qHash(const StructuredPreviewCacheKey &key, size_t seed = 0);

class StructuredPreviewParseCache {
public:
    static constexpr int capacity = 96;

    static StructuredPreviewParseCache &instance();

    // Parts may be none (read as the empty text).
    static QString fingerprint(const QList<std::optional<QString>> &parts);
    static StructuredPreviewCacheKey key(const QList<std::optional<QString>> &parts, const QString &kind,
                                         const std::optional<QString> &noteId, const std::optional<QString> &spaceId,
                                         std::optional<qint64> updateTime);

    // The cached value of the key when it has type T (it becomes the most recent entry),
    // else the builder's value, cached in its place.
    template <typename T, typename Builder>
    std::shared_ptr<const T> getOrCreate(const StructuredPreviewCacheKey &key, Builder &&builder) {
        if (auto found = take(key, typeid(T)))
            return std::static_pointer_cast<const T>(found);
        auto value = std::make_shared<const T>(builder());
        put(key, typeid(T), value);
        return value;
    }

    int size() const { return int(_order.size()); }
    bool contains(const StructuredPreviewCacheKey &key) const { return _index.contains(key); }
    void clear();

private:
    struct Entry {
        StructuredPreviewCacheKey key;
        std::type_index type;
        std::shared_ptr<const void> value;
    };
    std::shared_ptr<const void> take(const StructuredPreviewCacheKey &key, std::type_index type);
    void put(const StructuredPreviewCacheKey &key, std::type_index type, std::shared_ptr<const void> value);

    std::list<Entry> _order; // front: least recently used
    QHash<StructuredPreviewCacheKey, std::list<Entry>::iterator> _index;
};

} // namespace zorv
