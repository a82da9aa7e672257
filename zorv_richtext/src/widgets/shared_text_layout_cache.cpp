/*
 * Hands out one text layout service per pair of block id and path, and keeps the recently used
 * ones within a budget. A hash leads from each key to its node in a list ordered from least to
 * most recently used, so the two must change together. Every removal calls forget() on the service
 * first, since callers may still hold the shared pointer.
 */
#include "zorv_richtext/widgets/shared_text_layout_cache.h"

#include "zorv_richtext/rendering/text_layout_service.h"

#include <QStringList>

namespace zorv::richtext {

SharedTextLayoutCache::SharedTextLayoutCache() = default;

SharedTextLayoutCache::~SharedTextLayoutCache() { clear(); }

QString SharedTextLayoutCache::keyFor(const QString &blockId, const QString &pathString) {
    return blockId + QChar(u'\0') + pathString;
}

std::shared_ptr<TextLayoutService> SharedTextLayoutCache::entryFor(const QString &blockId,
                                                                   const QString &pathString) {
    const QString key = keyFor(blockId, pathString);
    const auto found = _byKey.constFind(key);
    if (found != _byKey.constEnd()) {
        // A hit moves its node to the back; splice keeps list iterators valid, so those stored in
        // the hash still hold.
        _order.splice(_order.end(), _order, *found);
        return _order.back().service;
    }
    _order.push_back(Entry{key, std::make_shared<TextLayoutService>()});
    _byKey.insert(key, std::prev(_order.end()));
    std::shared_ptr<TextLayoutService> service = _order.back().service;
    trimToBudget();
    return service;
}

void SharedTextLayoutCache::trimToBudget() {
    // The newest entry stays even if it alone exceeds the byte budget, so entryFor does not return
    // a service it has just forgotten.
    while (_order.size() > 1 && (int(_order.size()) > maxEntries ||
                                 qint64(_order.size()) * estimatedBytesPerEntry > maxBytes)) {
        Entry &oldest = _order.front();
        oldest.service->forget();
        _byKey.remove(oldest.key);
        _order.pop_front();
        ++_evictionCount;
    }
}

void SharedTextLayoutCache::removeBlock(const QString &blockId) {
    // The separator ends the prefix, so removing "a" leaves the entries of block "ab" alone.
    const QString prefix = blockId + QChar(u'\0');
    for (auto it = _order.begin(); it != _order.end();) {
        if (it->key.startsWith(prefix)) {
            it->service->forget();
            _byKey.remove(it->key);
            it = _order.erase(it);
        } else {
            ++it;
        }
    }
}

void SharedTextLayoutCache::clear() {
    for (Entry &entry : _order)
        entry.service->forget();
    _order.clear();
    _byKey.clear();
}

void SharedTextLayoutCache::dispose() { clear(); }

bool SharedTextLayoutCache::contains(const QString &blockId, const QString &pathString) const {
    return _byKey.contains(keyFor(blockId, pathString));
}

QStringList SharedTextLayoutCache::keys() const {
    QStringList out;
    for (const Entry &entry : _order)
        out.append(entry.key);
    return out;
}

} // namespace zorv::richtext
