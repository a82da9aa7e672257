#pragma once
// Find in one editor's document: the matches of a query in document order, the current
// match, and moving the selection from match to match (opening collapsed sections so
// that the match shows). Text, code and table cells are searched; letter case folds per
// UTF-16 unit, so offsets in the folded text are offsets in the document.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/rich_text_document.h"

#include <QHashFunctions>

#include <optional>
#include <vector>

namespace zorv::richtext {

class ZorvRichTextController;
class ZorvOutlineController;

struct FindReplaceOptions {
    bool caseSensitive = false;
    bool wholeWord = false;

    FindReplaceOptions copyWith(std::optional<bool> caseSensitive, std::optional<bool> wholeWord) const {
        return {caseSensitive.value_or(this->caseSensitive), wholeWord.value_or(this->wholeWord)};
    }
    friend bool operator==(const FindReplaceOptions &, const FindReplaceOptions &) = default;
};

struct FindReplaceMatch {
    DocumentSelection selection; // start (base) to end (extent)
    QString text;                // as the document holds it
    QString blockId;             // the table's id for a cell
    int blockIndex = 0;
    PositionPath path;
    int start = 0;
    int end = 0; // exclusive

    friend bool operator==(const FindReplaceMatch &, const FindReplaceMatch &) = default;
};

inline size_t qHash(const FindReplaceMatch &m, size_t seed = 0) {
    return qHashMulti(seed, m.selection, m.text, m.blockId, m.blockIndex, m.path, m.start, m.end);
}

// The matches of one block, in document order.
using FindMatchList = std::shared_ptr<const std::vector<FindReplaceMatch>>;

// The matches are kept per block, so that an edit re-searches only the blocks it changed
// and a view reads the matches of the rows it shows; a list of a block that moved is
// renumbered when it is read.
class ZorvFindReplaceController : public ChangeNotifier {
public:
    // Starts listening to the editor controller at once.
    explicit ZorvFindReplaceController(ZorvRichTextController &controller, ZorvOutlineController *outline = nullptr);
    ~ZorvFindReplaceController();

    // Every match of the query in the document, searched from scratch.
    static std::vector<FindReplaceMatch> findMatches(const RichTextDocument &document, const QString &query,
                                                     const FindReplaceOptions &options);

    void setQuery(const QString &query, bool selectFirst = true);
    void setOptions(std::optional<bool> caseSensitive = std::nullopt, std::optional<bool> wholeWord = std::nullopt);
    std::optional<FindReplaceMatch> next(bool wrap = true);
    std::optional<FindReplaceMatch> previous(bool wrap = true);
    std::optional<FindReplaceMatch> selectMatch(int index);
    void refresh(bool keepPosition);

    int matchCount() const;
    std::optional<FindReplaceMatch> matchAt(int index) const;
    // Every match in document order, gathered from all blocks: costs the whole list.
    std::vector<FindReplaceMatch> matches() const;
    // The matches of the block at the index, when that is the block searched there; null
    // when it has none.
    FindMatchList matchesInBlock(int blockIndex, const BlockPtr &block) const;
    std::optional<FindReplaceMatch> currentMatch() const { return matchAt(_currentIndex); }
    int currentIndex() const { return _currentIndex; }
    bool hasQuery() const { return !_query.isEmpty(); }
    const QString &query() const { return _query; }
    const FindReplaceOptions &options() const { return _options; }

    // Replaces the outline used to reveal matches (null detaches it); no notification.
    void attachOutlineController(ZorvOutlineController *outline) { _outline = outline; }

    void dispose();
    bool isDisposed() const { return !_controller; }

private:
    struct BlockMatches {
        BlockPtr block; // the block searched
        // Null when none; numbered with the index the block had when it was searched.
        mutable FindMatchList matches;
    };

    void handleEditorChanged();
    void clearMatches();
    void searchAll(const DocumentPtr &document);
    // Re-searches only the blocks that differ from the ones searched.
    bool searchEdited(const DocumentPtr &document);
    BlockMatches searchBlock(const BlockPtr &block, int blockIndex) const;
    const FindMatchList &listAt(int blockIndex) const;
    // Counts per block in a Fenwick tree: the first match of a block, the block of a match.
    void rebuildCounts();
    void addCount(int blockIndex, int delta);
    int matchesBefore(int blockIndex) const;
    int blockOfMatch(int index) const;
    int firstAtOrAfter(const DocumentPosition &position) const;
    int resolveCurrentIndex(const std::optional<FindReplaceMatch> &previous, bool keepPosition) const;
    void revealSelection(const DocumentSelection &selection);

    ZorvRichTextController *_controller;
    ZorvOutlineController *_outline;
    quint64 _listenerId = 0;
    QString _query;
    FindReplaceOptions _options;
    std::vector<BlockMatches> _blocks; // one per block of the document searched
    std::vector<int> _countTree;        // 1-based Fenwick tree over _blocks
    int _matchCount = 0;
    int _currentIndex = -1;
    // What the matches were found in, and for which query and options.
    DocumentPtr _searched;
    QString _searchedQuery;
    FindReplaceOptions _searchedOptions;
};

} // namespace zorv::richtext
