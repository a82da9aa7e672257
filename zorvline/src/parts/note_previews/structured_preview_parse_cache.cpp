/*
 * Keeps parsed previews of differing types in one least recently used list with a hash index into
 * it, and builds the digests that identify their content. A lookup through take() moves a match to
 * the back of the list; after a miss, the header's getOrCreate runs the builder and stores its
 * result with put(). Both structures must change together, and nothing here locks them.
 */
#include "parts/note_previews/structured_preview_parse_cache.h"

#include "zorvline_shared/crypto_functions.h"

#include <memory>
#include <stdexcept>

namespace zorv {

// Presence is hashed beside each optional value, so a missing id and an empty one, which compare
// unequal, also hash differently.
size_t qHash(const StructuredPreviewCacheKey &key, size_t seed) {
    return qHashMulti(seed, key.spaceId.value_or(QString()), key.spaceId.has_value(), key.noteId.value_or(QString()),
                      key.noteId.has_value(), key.updateTime.value_or(0), key.updateTime.has_value(), key.fingerprint,
                      key.kind);
}

StructuredPreviewParseCache &StructuredPreviewParseCache::instance() {
    static StructuredPreviewParseCache *cache = new StructuredPreviewParseCache; // never disposed
    return *cache;
}

// Returns 64 lowercase hex digits and throws std::runtime_error when the digest fails. The part
// "ab" enters as "2:ab" and a zero byte; a missing part and an empty one both enter as "0:" and a
// zero byte.
QString StructuredPreviewParseCache::fingerprint(const QList<std::optional<QString>> &parts) {
    // Each part as its UTF-8 byte length, ":", the bytes and a zero byte, so that
    // no two lists of parts run together into the same bytes. OpenSSL's digest:
    // card contents run to half a megabyte.
    const CryptoFunctions &crypto = zorv::crypto();
    // The owning pointer frees the context on the throwing paths as well.
    std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)> context(crypto.EVP_MD_CTX_new(), crypto.EVP_MD_CTX_free);
    if (!context || crypto.EVP_DigestInit_ex(context.get(), crypto.EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    auto add = [&context, &crypto](const char *data, std::size_t size) {
        if (size && crypto.EVP_DigestUpdate(context.get(), data, size) != 1)
            throw std::runtime_error("SHA-256 update failed");
    };
    static const char zero = 0;
    for (const std::optional<QString> &part : parts) {
        const QByteArray bytes = part ? part->toUtf8() : QByteArray();
        const QByteArray length = QByteArray::number(bytes.size()) + ':';
        add(length.constData(), std::size_t(length.size()));
        add(bytes.constData(), std::size_t(bytes.size()));
        add(&zero, 1);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (crypto.EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
        throw std::runtime_error("SHA-256 final failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

StructuredPreviewCacheKey StructuredPreviewParseCache::key(const QList<std::optional<QString>> &parts,
                                                           const QString &kind, const std::optional<QString> &noteId,
                                                           const std::optional<QString> &spaceId,
                                                           std::optional<qint64> updateTime) {
    return StructuredPreviewCacheKey{spaceId, noteId, updateTime, fingerprint(parts), kind};
}

// Callers that still hold a value keep it alive through their shared pointer.
void StructuredPreviewParseCache::clear() {
    _index.clear();
    _order.clear();
}

std::shared_ptr<const void> StructuredPreviewParseCache::take(const StructuredPreviewCacheKey &key,
                                                              std::type_index type) {
    const auto it = _index.find(key);
    if (it == _index.end())
        return nullptr;
    // The entry is moved out before its list node and index slot go. It is put back only if the
    // type matches, so a value of another type is dropped and the caller builds anew.
    Entry entry = std::move(*it.value());
    _order.erase(it.value());
    _index.erase(it);
    if (entry.type != type)
        return nullptr; // replaced by the caller's value
    std::shared_ptr<const void> value = entry.value;
    _order.push_back(std::move(entry));
    _index.insert(key, std::prev(_order.end()));
    return value;
}

void StructuredPreviewParseCache::put(const StructuredPreviewCacheKey &key, std::type_index type,
                                      std::shared_ptr<const void> value) {
    // The key can already be present, for instance when a builder stored it while running. Left in
    // the list, the older entry would on its eviction remove the index slot of the newer one.
    if (const auto it = _index.find(key); it != _index.end()) {
        _order.erase(it.value());
        _index.erase(it);
    }
    _order.push_back(Entry{key, type, std::move(value)});
    _index.insert(key, std::prev(_order.end()));
    // The front entry's key is needed to clear its index slot, so the list node is popped last.
    while (int(_order.size()) > capacity) {
        _index.remove(_order.front().key);
        _order.pop_front();
    }
}

} // namespace zorv
