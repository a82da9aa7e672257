/*
 * Finds the occurrences of a query in a document, tracks which one is current, and selects matches
 * in the editor. Matches are stored per block together with the block object they were found in,
 * so after an edit just the blocks that differ are searched again. A tree of match counts
 * translates between a match's number in the whole document and its block. Each editor change runs
 * a refresh, which updates the matches, settles the current index and notifies listeners.
 * Selecting a match sets the editor's selection and so can bring the same refresh back in while
 * the call is still running.
 */
#include "zorv_richtext/controller/zorv_find_replace_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <algorithm>

namespace zorv::richtext {

namespace {

// Only ASCII letters, digits and the underscore count as word characters. Any other unit, such as
// a space or an accented letter, is a word boundary for the whole-word option.
bool findIsWordCodeUnit(char16_t unit) {
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') ||
           unit == '_';
}

// Runs' texts with one blank per embed, so that offsets are inline offsets.
QString findInlinePlainText(const InlineList &content) {
    // For a run "ab", an embed and a run "cd" the result is "ab cd": c stands at 3, which is also
    // its offset in the inline content. Dropping the embed would shift every later match by one.
    QString text;
    for (const InlinePtr &node : content) {
        if (const TextRun *run = node->asTextRun())
            text += run->text();
        else
            text += u' ';
    }
    return text;
}

// Lower case per UTF-16 unit: every offset stays where it was.
void findFoldCase(const QString &text, QString &folded) {
    folded.resize(text.size());
    const QChar *from = text.constData();
    QChar *to = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = from[i].toLower();
}

class FindSearcher {
public:
    FindSearcher(const QString &query, const FindReplaceOptions &options)
        : _options(options), _query(query) {
        // The query is folded once here, and each text is folded in searchText, so both sides are
        // compared in the same form.
        if (!options.caseSensitive)
            findFoldCase(query, _query);
    }

    void searchBlock(const BlockPtr &block, int blockIndex, std::vector<FindReplaceMatch> &out) {
        if (const auto *text = block->as<TextBlockNode>()) {
            const QString &id = text->id();
            searchText(findInlinePlainText(text->content()), id, blockIndex, PositionPath::blockText(id),
                       [&](int offset) { return DocumentPosition::text(id, blockIndex, offset); }, out);
        } else if (const auto *code = block->as<CodeBlockNode>()) {
            const QString &id = code->id();
            searchText(code->code, id, blockIndex, PositionPath::blockCode(id),
                       [&](int offset) { return DocumentPosition::code(id, blockIndex, offset); }, out);
        } else if (const auto *table = block->as<TableBlockNode>()) {
            const QString &id = table->id();
            const SharedList<TableRow> &rows = table->table().rows;
            for (int row = 0; row < rows.size(); ++row) {
                const TableRow &cells = rows[row];
                for (int column = 0; column < cells.size(); ++column) {
                    const TableCellPtr &cell = cells[column];
                    if (cell->covered())
                        continue;
                    // Only the first text block of a cell is searched. A cell without one leaves
                    // the text empty, which searchText turns down at once.
                    QString cellText;
                    for (const BlockPtr &child : cell->blocks()) {
                        if (const auto *paragraph = child->as<TextBlockNode>()) {
                            cellText = findInlinePlainText(paragraph->content());
                            break;
                        }
                    }
                    searchText(cellText, id, blockIndex, PositionPath::tableCellText(id, row, column),
                               [&](int offset) {
                                   return DocumentPosition::tableCell(id, blockIndex, row, column, offset);
                               },
                               out);
                }
            }
        }
    }

private:
    template <typename PositionAt>
    void searchText(const QString &text, const QString &blockId, int blockIndex, const PositionPath &path,
                    PositionAt positionAt, std::vector<FindReplaceMatch> &out) {
        // Returning early for a query longer than the text also keeps length - queryLength below
        // from being negative.
        const qsizetype length = text.size();
        const qsizetype queryLength = _query.size();
        if (length == 0 || queryLength == 0 || queryLength > length)
            return;
        // The view points either at the caller's text or at _folded, a buffer reused from call to
        // call. It must not be kept past this call, since the next fold overwrites the buffer.
        QStringView haystack = text;
        if (!_options.caseSensitive) {
            findFoldCase(text, _folded);
            haystack = _folded;
        }
        qsizetype from = 0;
        while (from <= length - queryLength) {
            const qsizetype at = haystack.indexOf(_query, from);
            if (at < 0)
                break;
            const qsizetype end = at + queryLength;
            // Searching "aa" in "aaaa" gives 0 to 2 and 2 to 4, but not 1 to 3. Other methods rely
            // on this to find a match by its start alone.
            from = end; // matches never overlap, also after a rejected occurrence
            // For "cat" in "cats cat", the hit at 0 is followed by an s and is dropped. The hit at
            // 5 has a space before it and the end of the text after it, so it stays.
            if (_options.wholeWord &&
                ((at > 0 && findIsWordCodeUnit(text[at - 1].unicode())) ||
                 (end < length && findIsWordCodeUnit(text[end].unicode()))))
                continue;
            FindReplaceMatch match;
            match.selection = DocumentSelection{positionAt(int(at)), positionAt(int(end))};
            // Taken from the original text, so the match keeps the document's own upper and lower
            // case.
            match.text = text.mid(at, queryLength);
            match.blockId = blockId;
            match.blockIndex = blockIndex;
            match.path = path;
            match.start = int(at);
            match.end = int(end);
            out.push_back(std::move(match));
        }
    }

    FindReplaceOptions _options;
    QString _query;
    QString _folded;
};

bool findStartsBefore(const FindReplaceMatch &match, const DocumentPosition &position) {
    return match.selection.start().compareTo(position) < 0;
}

DocumentPosition findMovedTo(DocumentPosition position, int blockIndex) {
    position.blockIndex = blockIndex;
    return position;
}

} // namespace

// A one-off search that uses none of the controller's stored matches. It lists the matches in
// document order.
std::vector<FindReplaceMatch> ZorvFindReplaceController::findMatches(const RichTextDocument &document,
                                                                     const QString &query,
                                                                     const FindReplaceOptions &options) {
    std::vector<FindReplaceMatch> matches;
    if (query.isEmpty())
        return matches;
    FindSearcher searcher(query, options);
    document.forEachBlock([&](int index, const BlockPtr &block) { searcher.searchBlock(block, index, matches); });
    return matches;
}

ZorvFindReplaceController::ZorvFindReplaceController(ZorvRichTextController &controller,
                                                     ZorvOutlineController *outline)
    : _controller(&controller), _outline(outline) {
    _listenerId = controller.addListener([this] { handleEditorChanged(); });
}

ZorvFindReplaceController::~ZorvFindReplaceController() { dispose(); }

void ZorvFindReplaceController::dispose() {
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

void ZorvFindReplaceController::handleEditorChanged() { refresh(true); }

// ---- the matches per block ----

const FindMatchList &ZorvFindReplaceController::listAt(int blockIndex) const {
    static const FindMatchList none;
    if (blockIndex < 0 || blockIndex >= int(_blocks.size()))
        return none;
    // Stored indexes are corrected only when a list is read, so an insertion near the top need not
    // touch every later block. A list found at block 4 that now sits at 6 is rewritten on its
    // first read. Checking the front match is enough, as all matches of a list share one block
    // index. The list is copied first because others may hold the old one.
    FindMatchList &list = _blocks[size_t(blockIndex)].matches;
    if (list && !list->empty() && list->front().blockIndex != blockIndex) {
        // Blocks were inserted or removed before this one since it was searched.
        auto moved = std::make_shared<std::vector<FindReplaceMatch>>(*list);
        for (FindReplaceMatch &match : *moved) {
            match.blockIndex = blockIndex;
            match.selection = {findMovedTo(match.selection.base, blockIndex),
                               findMovedTo(match.selection.extent, blockIndex)};
        }
        list = std::move(moved);
    }
    return list;
}

FindMatchList ZorvFindReplaceController::matchesInBlock(int blockIndex, const BlockPtr &block) const {
    // The block must be the very object that was searched. A caller that already holds a newer
    // version of the block gets null rather than offsets into the old text.
    if (blockIndex < 0 || blockIndex >= int(_blocks.size()) || _blocks[size_t(blockIndex)].block != block)
        return nullptr;
    return listAt(blockIndex);
}

int ZorvFindReplaceController::matchCount() const { return _matchCount; }

std::optional<FindReplaceMatch> ZorvFindReplaceController::matchAt(int index) const {
    if (index < 0 || index >= _matchCount)
        return std::nullopt;
    // blockOfMatch returns a block that holds this match, so its list is not null. With counts 2,
    // 0 and 3, match 3 is in block 2, which has 2 matches before it, so entry 1 of the list is
    // returned.
    const int block = blockOfMatch(index);
    const FindMatchList &list = listAt(block);
    return (*list)[size_t(index - matchesBefore(block))];
}

std::vector<FindReplaceMatch> ZorvFindReplaceController::matches() const {
    std::vector<FindReplaceMatch> all;
    all.reserve(size_t(_matchCount));
    for (int index = 0; index < int(_blocks.size()); ++index)
        if (const FindMatchList &list = listAt(index))
            all.insert(all.end(), list->begin(), list->end());
    return all;
}

ZorvFindReplaceController::BlockMatches ZorvFindReplaceController::searchBlock(const BlockPtr &block,
                                                                               int blockIndex) const {
    FindSearcher searcher(_query, _options);
    std::vector<FindReplaceMatch> found;
    searcher.searchBlock(block, blockIndex, found);
    // A null list stands for no matches, so a list that exists has at least one entry.
    BlockMatches out{block, nullptr};
    if (!found.empty())
        out.matches = std::make_shared<const std::vector<FindReplaceMatch>>(std::move(found));
    return out;
}

void ZorvFindReplaceController::clearMatches() {
    _blocks.clear();
    _countTree.clear();
    _matchCount = 0;
    _searched.reset();
}

void ZorvFindReplaceController::searchAll(const DocumentPtr &document) {
    _blocks.clear();
    _blocks.reserve(size_t(document->blockCount()));
    FindSearcher searcher(_query, _options);
    std::vector<FindReplaceMatch> found;
    document->forEachBlock([&](int index, const BlockPtr &block) {
        searcher.searchBlock(block, index, found);
        BlockMatches entry{block, nullptr};
        if (!found.empty()) {
            // Moving the vector out leaves it in an unspecified state, so it is assigned empty
            // before the next block is searched.
            entry.matches = std::make_shared<const std::vector<FindReplaceMatch>>(std::move(found));
            found = {};
        }
        _blocks.push_back(std::move(entry));
    });
    rebuildCounts();
    // The document, query and options are remembered together. searchEdited may reuse the stored
    // matches only while the query and options are still the same.
    _searched = document;
    _searchedQuery = _query;
    _searchedOptions = _options;
}

// Returns false when the stored matches cannot be brought up to date, and refresh then calls
// searchAll. Stopping halfway does no harm there, because searchAll rebuilds both the blocks and
// the counts.
bool ZorvFindReplaceController::searchEdited(const DocumentPtr &document) {
    if (!_searched || _searchedQuery != _query || _searchedOptions != _options)
        return false;
    if (document == _searched)
        return true;
    const PersistentBlockListPtr &blocks = document->persistentBlocks();
    if (!blocks)
        return false;
    const int length = blocks->length();
    const int searchedLength = int(_blocks.size());
    const PersistentBlockListPtr &searchedBlocks = _searched->persistentBlocks();
    if (searchedBlocks && length == searchedLength) {
        if (const std::optional<PersistentBlockDelta> delta = blocks->deltaSince(searchedBlocks)) {
            // The other blocks kept their index and content, and so their matches.
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= length)
                    return false;
                BlockMatches &entry = _blocks[size_t(index)];
                const BlockPtr &block = blocks->at(index);
                if (entry.block == block)
                    continue;
                // The old count has to be read before the entry is replaced, as addCount needs the
                // difference.
                const int before = entry.matches ? int(entry.matches->size()) : 0;
                entry = searchBlock(block, index);
                addCount(index, (entry.matches ? int(entry.matches->size()) : 0) - before);
            }
            _searched = document;
            return true;
        }
    }
    // Blocks are the same objects where they did not change: what differs lies between
    // the longest common start and the longest common end.
    const int common = std::min(length, searchedLength);
    // Old blocks A B C D and new blocks A X B C D give prefix 1 and shift 1. X has no partner, B C
    // D match one place earlier, so suffixStart becomes 2 and removedEnd 1. Only X is searched,
    // and no old entry is removed.
    int prefix = 0;
    auto it = blocks->begin();
    while (prefix < common && *it == _blocks[size_t(prefix)].block) {
        ++prefix;
        ++it;
    }
    const int shift = length - searchedLength;
    int suffixStart = length; // the first index of the common end in the new list
    // The common end is found walking forward with the same iterator: each mismatch discards the
    // candidate start, and the next equal block sets a new one. The test against prefix stops an
    // old block from counting in both the common start and the common end.
    for (int index = prefix; index < length; ++index, ++it) {
        const int old = index - shift;
        if (old < prefix || *it != _blocks[size_t(old)].block)
            suffixStart = length;
        else if (suffixStart == length)
            suffixStart = index;
    }
    const int removedEnd = suffixStart - shift;
    std::vector<BlockMatches> fresh;
    fresh.reserve(size_t(suffixStart - prefix));
    for (int index = prefix; index < suffixStart; ++index)
        fresh.push_back(searchBlock(blocks->at(index), index));
    // With an unchanged length each block keeps its place in the count tree, so changed counts are
    // applied one by one. Otherwise the later places all shift, and the tree is built again.
    if (shift == 0) {
        for (int index = prefix; index < suffixStart; ++index) {
            const BlockMatches &old = _blocks[size_t(index)];
            const int before = old.matches ? int(old.matches->size()) : 0;
            BlockMatches &entry = fresh[size_t(index - prefix)];
            const int after = entry.matches ? int(entry.matches->size()) : 0;
            _blocks[size_t(index)] = std::move(entry);
            addCount(index, after - before);
        }
    } else {
        _blocks.erase(_blocks.begin() + prefix, _blocks.begin() + removedEnd);
        _blocks.insert(_blocks.begin() + prefix, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        rebuildCounts();
    }
    _searched = document;
    return true;
}

// ---- counts ----

void ZorvFindReplaceController::rebuildCounts() {
    const size_t n = _blocks.size();
    // This is a Fenwick tree with indexes from 1. Entry i holds the matches of as many blocks as
    // the lowest set bit of i, ending at block i - 1: entry 6 covers blocks 4 and 5.
    _countTree.assign(n + 1, 0);
    _matchCount = 0;
    for (size_t i = 1; i <= n; ++i) {
        const FindMatchList &list = _blocks[i - 1].matches;
        const int count = list ? int(list->size()) : 0;
        _matchCount += count;
        _countTree[i] += count;
        // The expression i & (~i + 1) is the lowest set bit, so 6 passes its sum on to 8. An entry
        // is complete when the loop reaches it, which lets one pass build the tree.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            _countTree[parent] += _countTree[i];
    }
}

void ZorvFindReplaceController::addCount(int blockIndex, int delta) {
    if (delta == 0)
        return;
    _matchCount += delta;
    // Walks up through the entries that cover the block. With 8 blocks, a change in block 2
    // updates entries 3, 4 and 8.
    for (size_t i = size_t(blockIndex) + 1; i < _countTree.size(); i += i & (~i + 1))
        _countTree[i] += delta;
}

int ZorvFindReplaceController::matchesBefore(int blockIndex) const {
    int sum = 0;
    // Adds up disjoint ranges going down: for block 6 these are entries 6 and 4. The clamp makes
    // an index past the end give the total, and a negative one give 0.
    for (size_t i = size_t(std::clamp(blockIndex, 0, int(_blocks.size()))); i > 0; i -= i & (~i + 1))
        sum += _countTree[i];
    return sum;
}

int ZorvFindReplaceController::blockOfMatch(int index) const {
    // The largest prefix of blocks holding at most index matches ends before the block.
    size_t position = 0;
    size_t step = 1;
    // Finds the largest power of two that is a valid entry; the loop below then halves it. With
    // counts 2, 0 and 3, looking for match 2 takes the step to 2, leaves 0 remaining and refuses
    // entry 3, so the answer is block 2. Accepting equal sums is what skips the empty block 1.
    while (step * 2 < _countTree.size())
        step *= 2;
    int remaining = index;
    for (; step > 0; step /= 2) {
        if (position + step < _countTree.size() && _countTree[position + step] <= remaining) {
            position += step;
            remaining -= _countTree[position];
        }
    }
    return int(position);
}

// Returns the number of the first match that starts at or after the position, or _matchCount if
// there is none. Callers must check for that value before using it as an index.
int ZorvFindReplaceController::firstAtOrAfter(const DocumentPosition &position) const {
    const int blockCount = int(_blocks.size());
    if (position.blockIndex >= blockCount)
        return _matchCount;
    const int block = std::max(position.blockIndex, 0);
    const int before = matchesBefore(block);
    const FindMatchList &list = listAt(block);
    if (!list || position.blockIndex < 0)
        return before;
    // The binary search needs the list sorted by start. The search provides this by going through
    // a text from left to right and through a table row by row.
    return before + int(std::lower_bound(list->begin(), list->end(), position, findStartsBefore) - list->begin());
}

void ZorvFindReplaceController::refresh(bool keepPosition) {
    if (!_controller)
        return;
    // The current match is copied before the search, because the lists and numbering it comes from
    // may be replaced below.
    const std::optional<FindReplaceMatch> previous = currentMatch();
    const DocumentPtr document = _controller->document();
    if (_query.isEmpty())
        clearMatches();
    else if (!searchEdited(document))
        searchAll(document);
    _currentIndex = resolveCurrentIndex(previous, keepPosition);
    notifyListeners();
}

int ZorvFindReplaceController::resolveCurrentIndex(const std::optional<FindReplaceMatch> &previous,
                                                   bool keepPosition) const {
    if (_matchCount == 0)
        return -1;
    const int count = _matchCount;
    // Typing one letter before a current match at 10 to 13 moves it to 11 to 14, so it is no
    // longer equal to the previous one. Looking from the old start 10 still finds it, and
    // keepPosition accepts it.
    if (previous) {
        // Matches do not overlap: an equal match starts where the previous one did.
        const int at = firstAtOrAfter(previous->selection.start());
        if (at < count && matchAt(at) == *previous)
            return at;
        if (keepPosition && at < count)
            return at;
    }
    if (!keepPosition)
        return 0;
    const std::optional<DocumentSelection> &selection = _controller->selection();
    if (!selection)
        return 0;
    // The current match is gone and nothing follows it, or there was none, so the caret decides.
    // Past the last match the choice goes back to the first one.
    const int at = firstAtOrAfter(selection->start());
    return at < count ? at : 0;
}

void ZorvFindReplaceController::setQuery(const QString &query, bool selectFirst) {
    if (query == _query)
        return;
    _query = query;
    // With selectFirst the refresh does not hold on to the old place, and the first match is then
    // selected in the editor. Without it the editor's selection stays as it is.
    refresh(!selectFirst);
    if (selectFirst && _matchCount > 0)
        selectMatch(0);
}

void ZorvFindReplaceController::setOptions(std::optional<bool> caseSensitive, std::optional<bool> wholeWord) {
    const FindReplaceOptions next = _options.copyWith(caseSensitive, wholeWord);
    if (next == _options)
        return;
    _options = next;
    refresh(true);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::next(bool wrap) {
    if (_matchCount == 0)
        return std::nullopt;
    // With 3 matches and the last one current, wrapping goes to 0. Without wrapping the index
    // stays at 2, and that match is selected and revealed again.
    const int count = _matchCount;
    int index;
    if (_currentIndex < 0)
        index = 0;
    else if (_currentIndex + 1 < count)
        index = _currentIndex + 1;
    else
        index = wrap ? 0 : _currentIndex;
    return selectMatch(index);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::previous(bool wrap) {
    if (_matchCount == 0)
        return std::nullopt;
    // Mirrors next: with no current match it starts from the last one, and at the first it either
    // wraps to the last or stays.
    const int last = _matchCount - 1;
    int index;
    if (_currentIndex < 0)
        index = last;
    else if (_currentIndex > 0)
        index = _currentIndex - 1;
    else
        index = wrap ? last : 0;
    return selectMatch(index);
}

std::optional<FindReplaceMatch> ZorvFindReplaceController::selectMatch(int index) {
    if (index < 0 || index >= _matchCount || !_controller)
        return std::nullopt;
    // The index is set before the selection, because the refresh that follows takes the current
    // match from it and would otherwise return to the old one.
    _currentIndex = index;
    // A copy: setting the selection refreshes the matches.
    const FindReplaceMatch match = *matchAt(index);
    // Collapsed sections are opened first, so the match is in a visible block when the selection
    // arrives there.
    revealSelection(match.selection);
    _controller->setSelection(match.selection);
    notifyListeners();
    return match;
}

void ZorvFindReplaceController::revealSelection(const DocumentSelection &selection) {
    // An outline that follows another editor is left alone, since the block indexes of this
    // selection mean nothing in its document.
    if (_outline && _outline->editorController() == _controller)
        _outline->expandToRevealSelection(selection);
}

} // namespace zorv::richtext
