#pragma once
// The text layouts of one editor view, shared by all its text surfaces: one layout service
// per block path, at most 256 of them (64 KiB each against 16 MiB), the least recently used
// evicted first. A surface rebuilt, scrolled out and back or recreated finds its layout here.
#include <QHash>
#include <QString>

#include <list>
#include <memory>

namespace zorv::richtext {

class TextLayoutService;

class SharedTextLayoutCache {
public:
    static constexpr int maxEntries = 256;
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    static constexpr qint64 estimatedBytesPerEntry = 64 * 1024;

    SharedTextLayoutCache();
    ~SharedTextLayoutCache();
    SharedTextLayoutCache(const SharedTextLayoutCache &) = delete;
    SharedTextLayoutCache &operator=(const SharedTextLayoutCache &) = delete;

    // The key of a block path: the block id, a NUL and the path's string form.
    static QString keyFor(const QString &blockId, const QString &pathString);

    // The path's service, made the most recent; a new one (and a trim) when there is none.
    std::shared_ptr<TextLayoutService> entryFor(const QString &blockId, const QString &pathString);
    // Every entry of the block (not of longer ids that begin with it).
    void removeBlock(const QString &blockId);
    void clear();
    void dispose();
    int length() const { return int(_order.size()); }
    int evictionCount() const { return _evictionCount; }
    bool contains(const QString &blockId, const QString &pathString) const;
    // Oldest first.
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        std::shared_ptr<TextLayoutService> service;
    };
    void trimToBudget();

    std::list<Entry> _order; // oldest first
    QHash<QString, std::list<Entry>::iterator> _byKey;
    int _evictionCount = 0;
};

} // namespace zorv::richtext
