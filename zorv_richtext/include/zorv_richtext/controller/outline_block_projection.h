#pragma once
// The blocks the editor view lays out while heading sections are collapsed: the visible
// blocks, each row's index in the document and the set of visible ids. Without hidden
// blocks the projection is a view over the document's block list and copies nothing.
#include "zorv_richtext/rich_text_document.h"

#include <QSet>

#include <stdexcept>
#include <vector>

namespace zorv::richtext {

struct OutlineItem;

// Raised by the projection's read-only lists and sets when asked to change.
class UnsupportedOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The document index of each visible row, ascending.
class OutlineBlockIndexList {
public:
    // 0 .. length - 1, without storing them.
    static OutlineBlockIndexList identity(int length);
    explicit OutlineBlockIndexList(std::vector<int> indexes);

    int size() const { return _identity ? _length : int(_indexes->size()); }
    bool isEmpty() const { return size() == 0; }
    // Throws std::out_of_range outside 0 .. size - 1.
    int at(int row) const;
    int operator[](int row) const { return at(row); }
    std::vector<int> toVector() const;
    // The row of the first index at or after the given one (size when there is none).
    int lowerBound(int blockIndex) const;

    // Always throw UnsupportedOperationError: the list is read-only.
    void set(int row, int value);
    void setLength(int length);

private:
    OutlineBlockIndexList() = default;
    bool _identity = false;
    int _length = 0;
    std::shared_ptr<const std::vector<int>> _indexes;
};

// The ids of the visible blocks.
class OutlineBlockIdSet {
public:
    // A view over every block of the document.
    static OutlineBlockIdSet allOf(const DocumentPtr &document);
    // The given ids, in order.
    explicit OutlineBlockIdSet(std::vector<QString> ids);

    bool contains(const QString &id) const;
    int size() const;
    // In document order.
    std::vector<QString> toList() const;
    QSet<QString> toSet() const;

    // Always throw UnsupportedOperationError: the set is read-only.
    void add(const QString &id);
    void remove(const QString &id);

private:
    OutlineBlockIdSet() = default;
    DocumentPtr _document; // the view's block list
    std::shared_ptr<const std::vector<QString>> _ids;
    std::shared_ptr<const QSet<QString>> _set;
};

class OutlineBlockProjection {
public:
    // Every block, rows equal to document indexes.
    static OutlineBlockProjection all(const DocumentPtr &document);
    // The blocks outside the bodies of the collapsed items.
    static OutlineBlockProjection fromCollapsedItems(const DocumentPtr &document,
                                                     const std::vector<OutlineItem> &items);

    int rowCount() const { return _indexes.size(); }
    // The block shown in the row.
    BlockPtr blockAt(int row) const;
    std::vector<BlockPtr> blocks() const;
    const OutlineBlockIndexList &blockIndexes() const { return _indexes; }
    const OutlineBlockIdSet &blockIds() const { return _ids; }
    // The row of the block, else of the nearest visible block before it (row 0 when none
    // is before it); nothing when there are no rows.
    std::optional<int> nearestVisibleIndexForBlockIndex(int blockIndex) const;
    // The document the projection was made from.
    const DocumentPtr &document() const { return _document; }

private:
    OutlineBlockProjection(DocumentPtr document, OutlineBlockIndexList indexes, OutlineBlockIdSet ids)
        : _document(std::move(document)), _indexes(std::move(indexes)), _ids(std::move(ids)) {}
    DocumentPtr _document;
    OutlineBlockIndexList _indexes;
    OutlineBlockIdSet _ids;
};

} // namespace zorv::richtext
