#pragma once
// The heading outline of one editor's document: the items, which sections are
// collapsed, the blocks that stay visible, and how to reveal a hidden block. Rebuilt
// only when a change can alter it; the selection is revealed whenever it moves into a
// collapsed section.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/controller/outline_block_projection.h"
#include "zorv_richtext/document_position.h"

#include <QHashFunctions>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;

// A heading's body: the blocks after it up to the next heading of the same or a higher rank.
struct OutlineCollapseRange {
    int start = 0;
    int end = 0; // exclusive
    QStringList blockIds;

    bool isEmpty() const { return end <= start; }
    bool isNotEmpty() const { return !isEmpty(); }
    friend bool operator==(const OutlineCollapseRange &, const OutlineCollapseRange &) = default;
};

// A heading and its body.
struct OutlineHeadingRange {
    int start = 0; // the heading's own index
    int end = 0;   // exclusive
    QStringList blockIds; // the heading's id, then its body's

    bool isEmpty() const { return end <= start; }
    friend bool operator==(const OutlineHeadingRange &, const OutlineHeadingRange &) = default;
};

inline size_t qHash(const OutlineHeadingRange &value, size_t seed = 0) {
    return qHashMulti(seed, value.start, value.end, value.blockIds);
}

struct OutlineCollapseState {
    QString blockId;
    int blockIndex = 0;
    bool canCollapse = false;
    bool collapsed = false;
    OutlineCollapseRange range;

    int coveredBlockCount() const { return std::max(0, range.end - range.start); }
    friend bool operator==(const OutlineCollapseState &, const OutlineCollapseState &) = default;
};

enum class OutlineCollapseChangeReason { document, revealSelection, reveal, bodyToggle };

struct OutlineItem {
    QString blockId;
    int blockIndex = 0;
    int level = 1; // 1 .. 6
    QString title; // never empty
    std::optional<QString> anchor;
    OutlineCollapseRange collapseRange;
    bool collapsed = false;

    OutlineCollapseState collapseState() const {
        return {blockId, blockIndex, collapseRange.isNotEmpty(), collapsed, collapseRange};
    }
    friend bool operator==(const OutlineItem &, const OutlineItem &) = default;
};

size_t qHash(const OutlineItem &value, size_t seed = 0);

// The heading at the index and its section in the live document; nothing unless the
// block there is a heading. Also for headings without a title.
std::optional<OutlineHeadingRange> resolveOutlineHeadingRange(const RichTextDocument &document, int index);

class ZorvOutlineController : public ChangeNotifier {
public:
    explicit ZorvOutlineController(ZorvRichTextController &controller);
    ~ZorvOutlineController();

    // The editor controller the outline belongs to (null after dispose).
    ZorvRichTextController *editorController() const { return _controller; }

    const std::vector<OutlineItem> &items() const { return _items; }
    bool isEmpty() const { return _items.empty(); }
    bool isNotEmpty() const { return !_items.empty(); }
    const QSet<QString> &collapsedIds() const { return _collapsedIds; }
    // What the last notification was about.
    std::optional<OutlineCollapseChangeReason> changeReason() const { return _changeReason; }
    bool selectionMoved() const { return _selectionMoved; }

    const OutlineItem *itemForBlockId(const QString &blockId) const;
    std::optional<OutlineCollapseState> collapseStateForBlockId(const QString &blockId) const;
    bool canCollapseByBlockId(const QString &blockId) const;
    // Collapses or expands the heading's body; false when it has none.
    bool toggleBodyHeadingByBlockId(const QString &blockId);
    std::optional<OutlineHeadingRange> headingRangeForBlockIndex(int index) const;

    // Opens the sections around the heading, puts the caret at its start and focuses the editor.
    bool select(const OutlineItem &item) { return selectByBlockId(item.blockId); }
    bool selectByBlockId(const QString &blockId);
    bool expandToRevealBlockId(const QString &blockId);
    bool expandToRevealSelection(const std::optional<DocumentSelection> &selection);

    // Cached for the current block list.
    const OutlineBlockProjection &visibleBlockProjection();

    void dispose();
    bool isDisposed() const { return !_controller; }

private:
    void handleHostChanged();
    void recompute(std::optional<OutlineCollapseChangeReason> reason, bool selectionMoved = false);
    bool followEditsInPlace(const PersistentBlockDelta &delta, const DocumentPtr &document);
    bool followSpliceInPlace(const PersistentBlockChanges &changes, const DocumentPtr &document);
    bool expandToRevealBlockRange(int startIndex, int endIndex);
    bool setCollapsed(const QString &blockId, bool collapse);
    bool moveSelectionToHeadingIfCovered(const OutlineItem &item);

    ZorvRichTextController *_controller;
    quint64 _listenerId = 0;
    std::vector<OutlineItem> _items;
    QSet<QString> _collapsedIds;
    std::optional<OutlineCollapseChangeReason> _changeReason;
    bool _selectionMoved = false;
    DocumentPtr _lastDocument; // holds the block list the items were built from
    std::optional<OutlineBlockProjection> _projection;
};

} // namespace zorv::richtext
